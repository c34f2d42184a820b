#pragma once
// A parsed absolute web address (scheme://host[:port]/path?query#fragment), enough to hold the
// development server address of the configuration as a checked value rather than a loose text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvessa {

struct WebAddress {
  std::string scheme;                 // lower case, e.g. "http"
  std::string host;                   // lower case, e.g. "localhost"
  std::optional<std::uint16_t> port;  // absent: the scheme's default
  std::string path;                   // always begins with "/"
  std::string query;                  // without "?"; empty: none
  std::string fragment;               // without "#"; empty: none

  bool operator==(const WebAddress&) const = default;
};

// Accepts only hierarchical addresses with a host; no user information, no spaces or controls.
Result<WebAddress> parse_web_address(std::string_view text);

// The normalised text form: "http://localhost:1420/".
std::string to_string(const WebAddress& address);

}  // namespace orvessa
