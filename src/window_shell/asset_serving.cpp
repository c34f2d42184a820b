/*
 * Maps request paths of the app scheme onto asset keys and picks a content type from a key's
 * extension; percent_decode and hex_value serve only the first.
 */
#include "window_shell/asset_serving.h"

#include <array>
#include <utility>

namespace orvessa {
namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // -1 marks a character that is not a hex digit, and percent_decode then keeps the escape as
  // written.
  return -1;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Needs two characters after the "%", so a "%2" at the very end stays literal, and so does
    // "%zz".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::string asset_key_for_path(std::string_view request_path) {
  std::string path = percent_decode(request_path);
  std::string_view rest = path;
  if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
  // Both "" and "/" end here; "app.js" gives "/app.js".
  if (rest.empty()) return "/index.html";
  return "/" + std::string(rest);
}

std::string_view content_type_for_key(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kTypes{{
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/vnd.microsoft.icon"},
      {".json", "application/json"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain"},
      {".wasm", "application/wasm"},
  }};
  // Only the last path segment counts, so "/v1.2/readme" has no extension. The match is exact and
  // case-sensitive, so ".PNG" is unknown, and "a.tar.gz" is looked up as ".gz".
  const auto slash = key.rfind('/');
  const auto name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot != std::string_view::npos) {
    const auto extension = name.substr(dot);
    for (const auto& [suffix, type] : kTypes)
      if (suffix == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace orvessa
