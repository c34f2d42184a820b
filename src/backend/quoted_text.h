#pragma once
// A text in quoted form for progress lines: between double quotes, with a backslash before each
// double quote or backslash and escapes for control characters ("\n", "\t", "\r", "\0", "\u{1b}").
#include <string>
#include <string_view>

namespace orvessa {

std::string quoted_text(std::string_view text);

}  // namespace orvessa
