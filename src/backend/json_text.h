#pragma once
// JSON texts: the JSON reader's descriptions of found values (used in argument errors), the
// debug form of characters and strings those descriptions use, and compact writing.
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvessa {

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"", "sequence", "map".
std::string describe_json_value(const nlohmann::json& value);

// The reader's text for a value of the wrong kind: "invalid type: integer `5`, expected a string".
std::string invalid_type_text(const nlohmann::json& found, std::string_view expected);

// Shortest text that reads back as the same double; whole values keep ".0", and magnitudes below
// 1e-4 or from 1e16 on use an exponent ("1e16", "1.5e-7"). Non-finite: "inf", "-inf", "NaN".
std::string float_text(double value);

// The debug form of one character (code point), without quotes: printable as is; tab, line feed,
// carriage return, NUL and backslash escaped (and, as asked, single or double quotes); other
// unprintable characters as \u{hex}.
std::string debug_char_form(char32_t code, bool escape_single_quote, bool escape_double_quote);

// Compact JSON text (no blanks), characters other than those JSON must escape written unchanged.
// Never throws: an invalid UTF-8 sequence is written as U+FFFD.
std::string compact_json_text(const nlohmann::ordered_json& value);
std::string compact_json_text(const nlohmann::json& value);

}  // namespace orvessa
