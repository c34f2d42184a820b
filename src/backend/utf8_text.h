#pragma once
// Turning bytes from the operating system (file names, paths) into valid UTF-8 text.
#include <string>
#include <string_view>

namespace orvessa {

// Valid UTF-8 is returned unchanged; each maximal invalid subpart (as the Unicode standard and the
// WHATWG decoder count them) becomes one U+FFFD.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace orvessa
