#pragma once
// Where the application's own page lives: the custom scheme "app" on the host "localhost".
// The bridge answers and navigation goes only to addresses of this origin.
#include <string>
#include <string_view>

namespace orvessa {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "app://localhost";

// "index.html" -> "app://localhost/index.html".
std::string app_page_uri(std::string_view page_path);

// True only for "app://localhost" exactly, or followed by "/", "?" or "#" (no other host, port,
// user information or scheme; the scheme and host compare without regard to letter case).
bool is_app_origin_uri(std::string_view uri);

}  // namespace orvessa
