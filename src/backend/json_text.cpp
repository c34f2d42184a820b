/*
 * Renders JSON values as text for type-error messages. Characters and strings get an escaped debug
 * form, and floats get their shortest round-trip digits in plain or exponent notation.
 * compact_json_text dumps values on one line. describe_json_value combines these into descriptions
 * such as "string \"a\\n\"" or "floating point `0.5`", and invalid_type_text wraps one in the
 * "invalid type" sentence.
 */
#include "backend/json_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "backend/utf8_text.h"

namespace orvessa {
namespace {

std::string hex_escape(char32_t code) {
  char buffer[16];
  const int length = std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(code));
  return std::string(buffer, static_cast<std::size_t>(length));
}

// Printable in the sense of the debug form. Exact for the first 256 code points (controls, the C1
// block, no-break space and soft hyphen are not); beyond them every character counts as printable.
bool is_printable(char32_t code) {
  if (code < 0x20) return false;
  if (code >= 0x7F && code <= 0xA0) return false;
  if (code == 0xAD) return false;
  return true;
}

void append_utf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

// Decodes one character of valid UTF-8 at text[i] and advances i.
char32_t next_code_point(std::string_view text, std::size_t& i) {
  // The lead byte alone picks the length: below 0x80 one byte, below 0xE0 two, below 0xF0 three,
  // else four. Continuation bytes contribute six bits each, and reading stops at the end of the
  // text.
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t extra = 0;
  char32_t code = 0;
  if (b0 < 0x80) {
    code = b0;
  } else if (b0 < 0xE0) {
    extra = 1;
    code = b0 & 0x1Fu;
  } else if (b0 < 0xF0) {
    extra = 2;
    code = b0 & 0x0Fu;
  } else {
    extra = 3;
    code = b0 & 0x07u;
  }
  ++i;
  for (std::size_t k = 0; k < extra && i < text.size(); ++k, ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3Fu);
  }
  return code;
}

}  // namespace

std::string debug_char_form(char32_t code, bool escape_single_quote, bool escape_double_quote) {
  switch (code) {
    case U'\t': return "\\t";
    case U'\n': return "\\n";
    case U'\r': return "\\r";
    case U'\0': return "\\0";
    case U'\\': return "\\\\";
    case U'\'': return escape_single_quote ? "\\'" : "'";
    case U'"': return escape_double_quote ? "\\\"" : "\"";
    default: break;
  }
  if (!is_printable(code)) return hex_escape(code);
  std::string out;
  append_utf8(out, code);
  return out;
}

namespace {

// The debug form of a text in double quotes, e.g. "a\"b\n" -> "\"a\\\"b\\n\"".
std::string debug_string_form(std::string_view utf8) {
  // Passing the text through to_valid_utf8 first means next_code_point only ever sees well-formed
  // sequences.
  const std::string text = to_valid_utf8(utf8);
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    out += debug_char_form(next_code_point(text, i), false, true);
  }
  out += '"';
  return out;
}

}  // namespace

std::string float_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // Shortest round-trip digits with their decimal exponent, e.g. "-1.25e-07".
  char buffer[64];
  // Scientific form always yields one leading digit and an exponent, which the code below
  // repositions; for example 123.5 gives "1.235e+02".
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e_at = sci.find('e');
  std::string_view mantissa = sci.substr(0, e_at);
  int exponent = 0;
  const std::string_view exponent_text = sci.substr(e_at + 1);
  // from_chars does not accept a leading '+', so that sign is skipped; a '-' is parsed as part of
  // the number.
  std::from_chars(exponent_text.data() + (exponent_text.front() == '+' ? 1 : 0),
                  exponent_text.data() + exponent_text.size(), exponent);

  std::string out;
  if (!mantissa.empty() && mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  std::string digits;
  for (char c : mantissa) {
    if (c != '.') digits.push_back(c);
  }

  const double magnitude = std::fabs(value);
  // Magnitudes below 1e-4 or at least 1e16 keep exponent form without a '+' or padding; for
  // example 1e-5 gives "1e-5" and 2.5e20 gives "2.5e20". Zero is exempt and falls through to give
  // "0.0".
  if (magnitude != 0.0 && (magnitude < 1e-4 || magnitude >= 1e16)) {
    out.push_back(digits[0]);
    if (digits.size() > 1) {
      out.push_back('.');
      out.append(digits, 1);
    }
    out.push_back('e');
    out += std::to_string(exponent);
    return out;
  }
  if (exponent >= 0) {
    const auto whole = static_cast<std::size_t>(exponent) + 1;
    // When the digits do not reach past the decimal point, zeros and ".0" are added; for example
    // 100.0 is "1e+02", whole = 3, digits "1", giving "100.0".
    if (digits.size() <= whole) {
      out += digits;
      out.append(whole - digits.size(), '0');
      out += ".0";
    } else {
      out.append(digits, 0, whole);
      out.push_back('.');
      out.append(digits, whole);
    }
  } else {
    // A negative exponent puts (-exponent - 1) zeros after "0."; for example 0.00125 is
    // "1.25e-03", giving "0." + "00" + "125".
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
  }
  return out;
}

std::string describe_json_value(const nlohmann::json& value) {
  using Type = nlohmann::json::value_t;
  switch (value.type()) {
    case Type::null:
    // A discarded value, which parsing with a callback can leave behind, is described as null.
    case Type::discarded: return "null";
    case Type::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case Type::number_integer: return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case Type::number_unsigned: return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case Type::number_float: return "floating point `" + float_text(value.get<double>()) + "`";
    case Type::string: return "string " + debug_string_form(value.get_ref<const std::string&>());
    case Type::array: return "sequence";
    case Type::object: return "map";
    case Type::binary: return "byte array";
  }
  return "null";
}

std::string invalid_type_text(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

std::string compact_json_text(const nlohmann::ordered_json& value) {
  // The replace handler writes a replacement character for invalid UTF-8 instead of throwing, and
  // ensure_ascii is off, so other text passes through unescaped.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string compact_json_text(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace orvessa
