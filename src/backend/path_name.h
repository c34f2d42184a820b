#pragma once
// The last component of a "/"-separated path, as a file name.
#include <optional>
#include <string_view>

namespace orvessa {

// Trailing separators and a final "." component do not count: "a/b/" and "a/b/." give "b".
// None when nothing is left or the last component is "..": "", "/", ".", "..", "a/..".
std::optional<std::string_view> last_path_component(std::string_view path);

}  // namespace orvessa
