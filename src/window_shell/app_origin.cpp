#include "window_shell/app_origin.h"

#include <algorithm>
#include <cctype>

namespace orvessa {

std::string app_page_uri(std::string_view page_path) {
  while (!page_path.empty() && page_path.front() == '/') page_path.remove_prefix(1);
  return std::string(app_origin) + "/" + std::string(page_path);
}

bool is_app_origin_uri(std::string_view uri) {
  if (uri.size() < app_origin.size()) return false;
  const auto prefix = uri.substr(0, app_origin.size());
  const bool same = std::equal(prefix.begin(), prefix.end(), app_origin.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  if (!same) return false;
  if (uri.size() == app_origin.size()) return true;
  const char next = uri[app_origin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace orvessa
