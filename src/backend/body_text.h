#pragma once
// An answer's body as text: decoded by the character set that its Content-Type declares.
#include <string>
#include <string_view>

namespace orvessa {

// The "charset" parameter of a Content-Type value ("text/plain; charset=\"ISO-8859-1\"" gives
// "ISO-8859-1"); empty when it names none.
std::string declared_charset(std::string_view content_type);

// The body decoded into UTF-8 by the declared charset: UTF-8 when none is declared or the name is
// unknown, ISO-8859-1 (and its aliases) byte for byte, any other charset through iconv. Bytes that
// cannot be decoded become U+FFFD rather than being refused.
std::string decode_body_text(std::string_view body, std::string_view content_type);

}  // namespace orvessa
