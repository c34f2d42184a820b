#pragma once
// Which paths the file-system plug-in may touch: path patterns from the grants' scope entries
// (a text, or an object {"path": text}). A path is allowed when an allowed pattern matches it and
// no denied one does; with no patterns, nothing is allowed.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "window_shell/permissions.h"

namespace orvessa {

struct FsScope {
  std::vector<std::string> allowed;
  std::vector<std::string> denied;
};

// Takes the path patterns of a scope; entries of other shapes are ignored. Null gives the empty
// scope.
FsScope fs_scope_from(const AccessScope* scope);

// Base-folder variables ("$HOME" -> "/home/ada"). A pattern whose variable is unknown matches
// nothing.
using FsVariables = std::map<std::string, std::string, std::less<>>;

// Patterns match whole segments: "*" and "?" stay within one segment, a "**" segment matches any
// number of segments. The path must be absolute; "." and ".." are resolved lexically first, so a
// path cannot climb out of an allowed folder.
bool fs_pattern_matches(std::string_view pattern, std::string_view path, const FsVariables& variables);

// Fails with "path not allowed: PATH (no file-system scope allows it)".
Status check_fs_path(const FsScope& scope, std::string_view path, const FsVariables& variables = {});

}  // namespace orvessa
