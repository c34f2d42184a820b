/*
 * Strips trailing slashes and trailing "." components in a loop, then takes the text after the
 * last slash, rejecting an empty or ".." name.
 */
#include "backend/path_name.h"

namespace orvessa {

std::optional<std::string_view> last_path_component(std::string_view path) {
  for (;;) {
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    if (path == ".") return std::nullopt;
    // For example, "a/b/./" loses "/" and then "/.", leaving "a/b", which gives "b".
    if (path.size() >= 2 && path.substr(path.size() - 2) == "/.") {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  const auto slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "..") return std::nullopt;
  return name;
}

}  // namespace orvessa
