/*
 * Turns a grant's scope entries into allowed and denied path patterns and decides whether a path
 * is allowed by them. A pattern first has a leading "$NAME" replaced by its variable. The pattern
 * and the path must then both be absolute; each is lexically normalised and split into segments.
 * The segments are matched one by one, with a "**" segment trying every number of skipped path
 * segments. check_fs_path needs at least one allowed match and no denied match.
 */
#include "window_shell/plugins/fs_scope.h"

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "window_shell/glob_pattern.h"

namespace orvessa {
namespace {

// relative_path() drops the root, so "/a/b" gives {"a", "b"}; the empty element that a trailing
// slash leaves after normalising is skipped.
std::vector<std::string> segments(const std::filesystem::path& normal) {
  std::vector<std::string> parts;
  for (const auto& part : normal.relative_path()) {
    if (!part.empty()) parts.push_back(part.string());
  }
  return parts;
}

// Empty or relative text gives nothing, so such a pattern or path never matches; normalising turns
// "/home/x/../etc" into "/home/etc" before any matching.
std::optional<std::filesystem::path> normal_absolute(std::string_view text) {
  const std::filesystem::path path{std::string(text)};
  if (text.empty() || !path.is_absolute()) return std::nullopt;
  return path.lexically_normal();
}

// Only a leading "$" names a variable, and the name runs up to the first slash: "$HOME/docs" with
// HOME "/home/ada" looks up "HOME" (slash at 5, length 4) and gives "/home/ada/docs".
std::optional<std::string> expand(std::string_view pattern, const FsVariables& variables) {
  if (!pattern.starts_with("$")) return std::string(pattern);
  const auto slash = pattern.find('/');
  const auto found = variables.find(pattern.substr(1, slash == std::string_view::npos ? slash : slash - 1));
  if (found == variables.end()) return std::nullopt;
  return found->second + std::string(slash == std::string_view::npos ? "" : pattern.substr(slash));
}

// Recursive match of pattern segments from p against path segments from s. A "**" may also match
// zero segments, so pattern {"home", "**"} matches {"home"}: skip = 1 reaches the end of both
// vectors.
bool match_segments(const std::vector<std::string>& pattern, std::size_t p, const std::vector<std::string>& path,
                    std::size_t s) {
  if (p == pattern.size()) return s == path.size();
  if (pattern[p] == "**") {
    for (std::size_t skip = s; skip <= path.size(); ++skip) {
      if (match_segments(pattern, p + 1, path, skip)) return true;
    }
    return false;
  }
  if (s == path.size()) return false;
  // Each segment is parsed anew on every call; a segment that fails to parse matches nothing.
  auto glob = GlobPattern::parse(pattern[p]);
  return glob.ok() && glob.value().matches(path[s]) && match_segments(pattern, p + 1, path, s + 1);
}

}  // namespace

// Text entries are taken as they are, and map entries give their "path" text; all other shapes are
// skipped. Entry order is kept.
FsScope fs_scope_from(const AccessScope* scope) {
  FsScope result;
  if (scope == nullptr) return result;
  const auto take = [](const std::vector<AccessScopeValue>& entries, std::vector<std::string>& into) {
    for (const AccessScopeValue& entry : entries) {
      if (const auto* text = std::get_if<std::string>(&entry.value)) {
        into.push_back(*text);
      } else if (const auto* map = std::get_if<AccessScopeValue::Map>(&entry.value)) {
        const auto path = map->find("path");
        if (path == map->end()) continue;
        if (const auto* path_text = std::get_if<std::string>(&path->second.value)) into.push_back(*path_text);
      }
    }
  };
  take(scope->allowed, result.allowed);
  take(scope->denied, result.denied);
  return result;
}

bool fs_pattern_matches(std::string_view pattern, std::string_view path, const FsVariables& variables) {
  const auto expanded = expand(pattern, variables);
  if (!expanded) return false;
  const auto pattern_path = normal_absolute(*expanded);
  const auto target = normal_absolute(path);
  if (!pattern_path || !target) return false;
  return match_segments(segments(*pattern_path), 0, segments(*target), 0);
}

// any_of over an empty allowed list is false, so an empty scope refuses every path. A path matched
// by both an allowed and a denied pattern is refused.
Status check_fs_path(const FsScope& scope, std::string_view path, const FsVariables& variables) {
  const auto matches = [&](const std::string& pattern) { return fs_pattern_matches(pattern, path, variables); };
  const bool allowed = std::any_of(scope.allowed.begin(), scope.allowed.end(), matches) &&
                       std::none_of(scope.denied.begin(), scope.denied.end(), matches);
  if (!allowed) return fail("path not allowed: " + std::string(path) + " (no file-system scope allows it)");
  return Done{};
}

}  // namespace orvessa
