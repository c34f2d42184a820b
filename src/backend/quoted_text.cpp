/*
 * Quotes a text byte by byte for progress lines. Common controls get named escapes, while other C0
 * controls, DEL and the two-byte UTF-8 forms of U+0080..U+009F get hex escapes. Every other byte,
 * valid UTF-8 or not, is copied as is.
 */
#include "backend/quoted_text.h"

#include <cstdio>

namespace orvessa {
namespace {

void append_code_escape(std::string& out, unsigned code) {
  char text[16];
  std::snprintf(text, sizeof text, "\\u{%x}", code);
  out += text;
}

}  // namespace

std::string quoted_text(std::string_view text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    switch (byte) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (byte < 0x20 || byte == 0x7f) {
      // Covers the C0 controls without a named escape, e.g. 0x1b, and DEL 0x7f.
      append_code_escape(out, byte);
    } else if (byte == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      // The C1 control characters U+0080..U+009F.
      append_code_escape(out, static_cast<unsigned char>(text[++i]));
    } else {
      // Bytes 0x80 and above that are not a C1 pair pass unchanged, so other multibyte characters
      // stay readable.
      out.push_back(static_cast<char>(byte));
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace orvessa
