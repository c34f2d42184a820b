#pragma once
// Glob patterns for window and web-view labels: "*" matches any run of characters, "?" any one,
// "[abc]", "[a-z]" and "[!a]" one of (or none of) a set, and "\" takes the next character as is.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace orvessa {

class GlobPattern {
 public:
  // Fails on an unclosed "[" or a trailing "\", naming the pattern.
  static Result<GlobPattern> parse(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

  friend bool operator==(const GlobPattern& a, const GlobPattern& b) { return a.text_ == b.text_; }

 private:
  struct Range {
    char first;
    char last;
  };
  struct Token {
    enum class Kind { literal, any_one, any_run, set } kind;
    char literal = 0;
    bool negated = false;
    std::vector<Range> ranges;
  };

  bool token_matches(const Token& token, char c) const;

  std::string text_;
  std::vector<Token> tokens_;
};

}  // namespace orvessa
