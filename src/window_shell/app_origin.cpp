/*
 * Builds addresses on the app origin and tests whether an address belongs to it.
 */
#include "window_shell/app_origin.h"

#include <algorithm>
#include <cctype>

namespace orvessa {

std::string app_page_uri(std::string_view page_path) {
  while (!page_path.empty() && page_path.front() == '/') page_path.remove_prefix(1);
  return std::string(kAppOrigin) + "/" + std::string(page_path);
}

bool is_app_origin_uri(std::string_view uri) {
  if (uri.size() < kAppOrigin.size()) return false;
  const auto prefix = uri.substr(0, kAppOrigin.size());
  const bool same = std::equal(prefix.begin(), prefix.end(), kAppOrigin.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  if (!same) return false;
  if (uri.size() == kAppOrigin.size()) return true;
  const char next = uri[kAppOrigin.size()];
  return next == '/' || next == '?' || next == '#';
}

}  // namespace orvessa
