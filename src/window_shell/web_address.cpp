/*
 * Parses an absolute hierarchical address into a scheme, host, optional port, path, query and
 * fragment, and to_string rebuilds the text from those parts. Scheme and host are lowercased.
 * Blanks, control characters and user information are refused. The scheme runs up to the first
 * colon and must be followed by "//". The authority runs up to the first "/", "?" or "#", and any
 * port follows its last colon. The fragment is cut off before the query.
 */
#include "window_shell/web_address.h"

#include <cctype>

namespace orvessa {
namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool is_scheme_char(char c, bool first) {
  const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return alpha;
  return alpha || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// Any byte up to 0x20 (space and control characters) or 0x7f makes the whole address fail.
bool has_forbidden_char(std::string_view text) {
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return true;
  }
  return false;
}

constexpr std::string_view kRelative = "relative URL without a base";
constexpr std::string_view kInvalidPort = "invalid port number";

Failure refused(std::string_view why) { return fail(std::string(why)); }

}  // namespace

Result<WebAddress> parse_web_address(std::string_view text) {
  if (text.empty()) return refused(kRelative);
  if (has_forbidden_char(text)) return fail("invalid character in URL");

  const auto colon = text.find(':');
  // No colon, or a colon in the first place, means there is no scheme at all.
  if (colon == std::string_view::npos || colon == 0) return refused(kRelative);
  WebAddress address;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_char(text[i], i == 0)) return refused(kRelative);
    address.scheme += lower(text[i]);
  }
  auto rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") return fail("URL has no host");
  rest.remove_prefix(2);

  // The rest keeps its delimiter, so the path begins with "/" (or with "?" or "#", whose parts are
  // cut off below).
  const auto authority_end = rest.find_first_of("/?#");
  const auto authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
  if (authority.find('@') != std::string_view::npos) return fail("user information is not accepted in this URL");

  auto host = authority;
  // The last colon starts the port. An empty port ("host:") leaves the port unset and the host as
  // "host".
  const auto port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos) {
    host = authority.substr(0, port_colon);
    const auto port_text = authority.substr(port_colon + 1);
    if (!port_text.empty()) {
      unsigned long value = 0;
      for (char c : port_text) {
        if (c < '0' || c > '9') return refused(kInvalidPort);
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Checked after each digit, so the value never passes 65535 before the check; "65536"
        // fails, while "0080" gives 80.
        if (value > 65535) return refused(kInvalidPort);
      }
      address.port = static_cast<std::uint16_t>(value);
    }
  }
  if (host.empty()) return fail("empty host");
  for (char c : host) {
    // Only letters, digits, '-' and '.' are allowed, so a bracketed host such as "[::1]" fails
    // here.
    if (!is_host_char(c)) return fail("invalid domain character");
    address.host += lower(c);
  }

  // The fragment is cut before the query, so "/p?a#b?c" gives fragment "b?c" and query "a".
  const auto hash = rest.find('#');
  if (hash != std::string_view::npos) {
    address.fragment = std::string(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  const auto question = rest.find('?');
  if (question != std::string_view::npos) {
    address.query = std::string(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  address.path = rest.empty() ? "/" : std::string(rest);
  return address;
}

std::string to_string(const WebAddress& address) {
  std::string text = address.scheme + "://" + address.host;
  // The port is printed whenever it is set, even when it is the scheme's usual one.
  if (address.port) text += ":" + std::to_string(*address.port);
  text += address.path;
  if (!address.query.empty()) text += "?" + address.query;
  if (!address.fragment.empty()) text += "#" + address.fragment;
  return text;
}

}  // namespace orvessa
