/*
 * Compiles a glob text into tokens once and matches labels against them. parse() turns each
 * character, escape or bracket set into one token and keeps the text, which is all that equality
 * compares. matches() walks tokens and label together; it asks token_matches() about every token
 * but "*", which it handles itself.
 */
#include "window_shell/glob_pattern.h"

#include <cstddef>

namespace orvessa {

Result<GlobPattern> GlobPattern::parse(std::string_view text) {
  GlobPattern pattern;
  pattern.text_ = std::string(text);
  const auto broken = [&](std::string_view why) {
    return fail("invalid glob pattern '" + std::string(text) + "': " + std::string(why));
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    Token token{};
    if (c == '*') {
      token.kind = Token::Kind::any_run;
    } else if (c == '?') {
      token.kind = Token::Kind::any_one;
    } else if (c == '\\') {
      // "ab\" fails here, while "a\*" gives a literal "*".
      if (i + 1 == text.size()) return broken("it ends with an escape");
      token.kind = Token::Kind::literal;
      token.literal = text[++i];
    } else if (c == '[') {
      token.kind = Token::Kind::set;
      std::size_t j = i + 1;
      if (j < text.size() && text[j] == '!') {
        token.negated = true;
        ++j;
      }
      // A "]" right after the opening (or after "!") belongs to the set.
      bool first = true;
      while (j < text.size() && (text[j] != ']' || first)) {
        first = false;
        char low = text[j];
        char high = low;
        // A "-" makes a range only between two characters and never before the closing "]":
        // "[a-z]" is one range, while "[a-]" holds "a" and "-".
        if (j + 2 < text.size() && text[j + 1] == '-' && text[j + 2] != ']') {
          high = text[j + 2];
          if (high < low) return broken("a range runs backwards");
          j += 2;
        }
        token.ranges.push_back({low, high});
        ++j;
      }
      if (j >= text.size()) return broken("a '[' is never closed");
      // j rests on the "]", and the loop's ++i steps past it.
      i = j;
    } else {
      token.kind = Token::Kind::literal;
      token.literal = c;
    }
    pattern.tokens_.push_back(std::move(token));
  }
  return pattern;
}

bool GlobPattern::token_matches(const Token& token, char c) const {
  switch (token.kind) {
    case Token::Kind::literal: return token.literal == c;
    case Token::Kind::any_one: return true;
    case Token::Kind::set: {
      bool inside = false;
      for (const Range& range : token.ranges) inside = inside || (c >= range.first && c <= range.last);
      // Comparing with negated flips the answer: for "[!a]", "a" gives false and "b" gives true.
      return inside != token.negated;
    }
    // A "*" matches no single character here, because matches() deals with it before calling.
    case Token::Kind::any_run: break;
  }
  return false;
}

// Greedy match with one back-track point: the most recent "*" takes one more character whenever
// the rest fails. Linear in practice and never exponential.
bool GlobPattern::matches(std::string_view label) const {
  std::size_t t = 0;
  std::size_t s = 0;
  std::size_t star = tokens_.size();
  std::size_t star_s = 0;
  while (s < label.size()) {
    if (t < tokens_.size() && tokens_[t].kind == Token::Kind::any_run) {
      star = t++;
      star_s = s;
    } else if (t < tokens_.size() && token_matches(tokens_[t], label[s])) {
      ++t;
      ++s;
    } else if (star != tokens_.size()) {
      // For "w*1" against "win1": the star is recorded at s=1, "1" fails on "i" and on "n", and
      // each failure moves the restart one character on until "1" matches at s=3.
      t = star + 1;
      s = ++star_s;
    } else {
      return false;
    }
  }
  while (t < tokens_.size() && tokens_[t].kind == Token::Kind::any_run) ++t;
  // Trailing stars match the empty rest, so "a*" matches "a", and an empty label matches only an
  // empty or all-star pattern.
  return t == tokens_.size();
}

}  // namespace orvessa
