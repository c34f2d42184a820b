/*
 * Parses text into a SemanticVersion. It takes off the build metadata after the first "+", then
 * the pre-release after the first "-" of what remains. The rest is split into three numbers at its
 * first two dots. to_string writes the parts back in the same order and leaves out the empty ones,
 * so "1.2.3-rc.1+b5" survives a parse and print unchanged.
 */
#include "window_shell/semantic_version.h"

#include <limits>

namespace orvessa {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_identifier_char(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-'; }

// "0" is accepted but "01" is refused. Before each step the value must be at most (max - digit) /
// 10: "18446744073709551615" passes (1844674407370955161 against 1844674407370955161), and a final
// 6 instead fails (against 1844674407370955160).
Result<std::uint64_t> parse_number(std::string_view text, std::string_view what) {
  if (text.empty()) return fail("empty " + std::string(what) + " version number");
  if (text.size() > 1 && text.front() == '0')
    return fail("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c))
      return fail("unexpected character '" + std::string(1, c) + "' in " + std::string(what) + " version number");
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return fail("value of " + std::string(what) + " version number exceeds 64 bits");
    value = value * 10 + digit;
  }
  return value;
}

// Dot-separated identifiers; numeric ones of a pre-release must not have leading zeros.
Status check_identifiers(std::string_view text, std::string_view what, bool numeric_without_zero) {
  // Splits at each dot. An empty part, as in "rc..1" or a trailing "rc.", fails.
  if (text.empty()) return fail("empty " + std::string(what));
  std::size_t start = 0;
  while (true) {
    const auto dot = text.find('.', start);
    const auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return fail("empty identifier segment in " + std::string(what));
    bool numeric = true;
    for (char c : part) {
      if (!is_identifier_char(c))
        return fail("unexpected character '" + std::string(1, c) + "' in " + std::string(what));
      numeric = numeric && is_digit(c);
    }
    // The zero rule applies only to all-digit parts, and only for pre-releases: pre-release "01"
    // fails, "rc01" passes, and build "001" passes.
    if (numeric_without_zero && numeric && part.size() > 1 && part.front() == '0')
      return fail("invalid leading zero in " + std::string(what) + " identifier");
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return Done{};
}

}  // namespace

Result<SemanticVersion> parse_semantic_version(std::string_view text) {
  if (text.empty()) return fail("empty string, expected a semver version");
  SemanticVersion version;

  std::string_view core = text;
  // "+" is split off before "-" so that a hyphen in the build stays there: in "1.2.3+b-1" the
  // build is "b-1". The first "-" starts the pre-release, so "1.2.3-rc-1" has pre-release "rc-1".
  const auto plus = core.find('+');
  if (plus != std::string_view::npos) {
    const auto build = core.substr(plus + 1);
    if (auto ok = check_identifiers(build, "build metadata", false); !ok) return ok.failure();
    version.build = std::string(build);
    core = core.substr(0, plus);
  }
  const auto minus = core.find('-');
  if (minus != std::string_view::npos) {
    const auto pre = core.substr(minus + 1);
    if (auto ok = check_identifiers(pre, "pre-release version", true); !ok) return ok.failure();
    version.pre_release = std::string(pre);
    core = core.substr(0, minus);
  }

  const auto first_dot = core.find('.');
  // Missing dots are reported against the number that would follow them.
  if (first_dot == std::string_view::npos) return fail("unexpected end of input while parsing minor version number");
  const auto second_dot = core.find('.', first_dot + 1);
  if (second_dot == std::string_view::npos) return fail("unexpected end of input while parsing patch version number");

  auto major = parse_number(core.substr(0, first_dot), "major");
  if (!major) return major.failure();
  auto minor = parse_number(core.substr(first_dot + 1, second_dot - first_dot - 1), "minor");
  if (!minor) return minor.failure();
  auto patch = parse_number(core.substr(second_dot + 1), "patch");
  if (!patch) return patch.failure();
  version.major = major.value();
  version.minor = minor.value();
  version.patch = patch.value();
  return version;
}

std::string to_string(const SemanticVersion& version) {
  std::string text =
      std::to_string(version.major) + "." + std::to_string(version.minor) + "." + std::to_string(version.patch);
  if (!version.pre_release.empty()) text += "-" + version.pre_release;
  if (!version.build.empty()) text += "+" + version.build;
  return text;
}

}  // namespace orvessa
