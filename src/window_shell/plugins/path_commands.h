#pragma once
// The path plug-in's pure operations on POSIX paths, as the page's path API expects them.
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace orvessa::path_commands {

// "/a/b.txt" -> "b.txt"; with ext ".txt" -> "b". Fails for a path with no final component.
Result<std::string> basename(std::string_view path, std::string_view ext = {});
// "/a/b" -> "/a"; fails for a path with no parent ("b", "/").
Result<std::string> dirname(std::string_view path);
// "b.tar.gz" -> "gz" (no dot); fails when there is none.
Result<std::string> extname(std::string_view path);
bool is_absolute(std::string_view path);
// Resolves ".", ".." and repeated slashes without touching the disk; "" -> ".".
std::string normalize(std::string_view path);
// Joins the parts and normalises; an absolute part starts afresh.
std::string join(const std::vector<std::string>& parts);
// join() against the current folder, giving an absolute path.
std::string resolve(const std::vector<std::string>& parts);

}  // namespace orvessa::path_commands
