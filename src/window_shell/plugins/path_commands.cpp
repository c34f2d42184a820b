/*
 * Path operations built on std::filesystem's lexical functions, so only resolve consults the
 * system, for the current folder. trimmed drops trailing slashes first, so that the final
 * component and the parent are taken from the last named part of the path.
 */
#include "window_shell/plugins/path_commands.h"

#include <filesystem>
#include <system_error>

namespace orvessa::path_commands {
namespace {

// Without a trailing separator, so "/a/b/" has the final component "b".
std::filesystem::path trimmed(std::string_view path) {
  // The size guard keeps "/" as itself, so basename and dirname of "/" reach their failure checks
  // instead of seeing an empty path.
  std::string text(path);
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return std::filesystem::path(text);
}

}  // namespace

Result<std::string> basename(std::string_view path, std::string_view ext) {
  std::string name = trimmed(path).filename().string();
  // The filename of the root path "/" is empty, so the empty check refuses "/"; "." and ".." are
  // refused as having no real component.
  if (name.empty() || name == "/" || name == "." || name == "..") {
    return fail("path has no final component: '" + std::string(path) + "'");
  }
  // The suffix is cut only when the name is longer than it, so basename(".txt", ".txt") stays
  // ".txt".
  if (!ext.empty() && name.size() > ext.size() && name.ends_with(ext)) name.resize(name.size() - ext.size());
  return name;
}

Result<std::string> dirname(std::string_view path) {
  const std::filesystem::path trimmed_path = trimmed(path);
  const std::filesystem::path parent = trimmed_path.parent_path();
  // The parent of "b" is empty, and the parent of "/" is "/" itself; both fail. "/a" gives "/".
  if (parent.empty() || trimmed_path == parent) return fail("path has no parent: '" + std::string(path) + "'");
  return parent.string();
}

Result<std::string> extname(std::string_view path) {
  const std::string extension = trimmed(path).extension().string();
  // extension() of "b.tar.gz" is ".gz", which becomes "gz". "b." gives "." (size 1) and fails, and
  // a name such as ".bashrc" has no extension at all.
  if (extension.size() < 2) return fail("path has no extension: '" + std::string(path) + "'");
  return extension.substr(1);
}

bool is_absolute(std::string_view path) { return std::filesystem::path(std::string(path)).is_absolute(); }

std::string normalize(std::string_view path) {
  if (path.empty()) return ".";
  // lexically_normal keeps a trailing slash ("/a/b/.." becomes "/a/"), which the loop below
  // strips. "a/.." normalises to "", which becomes ".".
  std::string text = std::filesystem::path(std::string(path)).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text.empty() ? "." : text;
}

std::string join(const std::vector<std::string>& parts) {
  std::filesystem::path joined;
  // Appending an absolute part replaces what came before, so {"a", "/b", "c"} gives "/b/c".
  for (const std::string& part : parts) joined /= part;
  return normalize(joined.string());
}

std::string resolve(const std::vector<std::string>& parts) {
  std::error_code error;
  // If the current folder cannot be read, the root is used as the base, so the result is still
  // absolute.
  std::filesystem::path base = std::filesystem::current_path(error);
  if (error) base = "/";
  for (const std::string& part : parts) base /= part;
  return normalize(base.string());
}

}  // namespace orvessa::path_commands
