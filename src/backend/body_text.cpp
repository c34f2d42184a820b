/*
 * Converts a response body to UTF-8 text according to the charset named in a Content-Type value.
 * decode_body_text lowercases the name from declared_charset and takes one of three paths. UTF-8
 * and an empty name are only checked. Latin-1 aliases are widened byte by byte. Any other name
 * goes through iconv, and a name iconv cannot open falls back to checking the bytes as UTF-8.
 */
#include "backend/body_text.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "backend/utf8_text.h"

namespace orvessa {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

std::string lower_case(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_utf8_name(const std::string& name) { return name.empty() || name == "utf-8" || name == "utf8"; }

bool is_latin1_name(const std::string& name) {
  static constexpr std::string_view kNames[] = {"iso-8859-1", "iso8859-1",       "iso_8859-1", "latin1",
                                                "l1",         "latin-1",         "cp819",      "ibm819",
                                                "iso-ir-100", "iso_8859-1:1987", "csisolatin1"};
  return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

std::string from_latin1(std::string_view body) {
  std::string out;
  // Each byte of 0x80 or above becomes two bytes, so twice the input size is the most the output
  // can need; for example 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29 = 0xA9.
  out.reserve(body.size() * 2);
  for (const char c : body) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x80) {
      out.push_back(c);
    } else {
      out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
      out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
    }
  }
  return out;
}

// Closes the iconv handle on every return path out of convert_with_iconv once iconv_open has
// succeeded.
struct Converter {
  iconv_t handle;
  ~Converter() { iconv_close(handle); }
};

// Through iconv; false when iconv does not know the charset.
bool convert_with_iconv(const std::string& charset, std::string_view body, std::string& out) {
  const iconv_t opened = iconv_open("UTF-8", charset.c_str());
  // An iconv_open that fails returns (iconv_t)-1 rather than null, so that value is the only one
  // tested.
  if (opened == reinterpret_cast<iconv_t>(-1)) return false;
  const Converter converter{opened};
  char buffer[4096];
  char* in = const_cast<char*>(body.data());  // iconv's interface; it does not write the input
  std::size_t in_left = body.size();
  while (in_left > 0) {
    char* to = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = iconv(converter.handle, &in, &in_left, &to, &room);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    // E2BIG only means the 4096-byte buffer filled; its output is already appended, so the loop
    // just calls again with the input that remains.
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // An invalid or cut sequence: one replacement character for its first byte, then go on. A
    // decoder may take bytes before it reports the fault (glibc's ISO-2022 ones take a shift
    // byte), so nothing may be left to skip.
    out.append(kReplacement);
    if (in_left == 0) break;
    ++in;
    --in_left;
    // Resets the shift state after skipping a byte, so a half-read escape sequence does not change
    // how the following bytes decode.
    iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
  }
  char* to = buffer;
  std::size_t room = sizeof buffer;
  // Null input asks iconv to write any closing shift sequence the charset needs; without this,
  // stateful charsets could end with that sequence missing.
  iconv(converter.handle, nullptr, nullptr, &to, &room);
  out.append(buffer, static_cast<std::size_t>(to - buffer));
  return true;
}

}  // namespace

std::string declared_charset(std::string_view content_type) {
  std::size_t at = content_type.find(';');
  while (at != std::string_view::npos) {
    // Each parameter runs from one ';' to the next; when there is no further ';', substr with npos
    // takes the rest of the text.
    const std::size_t next = content_type.find(';', at + 1);
    const std::string_view parameter =
        trimmed(content_type.substr(at + 1, next == std::string_view::npos ? next : next - at - 1));
    const std::size_t equals = parameter.find('=');
    // The first parameter named charset wins, with its name matched in any case and with spaces or
    // tabs ignored. For example, "text/html; Charset = utf-8 ; x=1" gives "utf-8".
    if (equals != std::string_view::npos && lower_case(trimmed(parameter.substr(0, equals))) == "charset") {
      std::string_view value = trimmed(parameter.substr(equals + 1));
      // Quotes are stripped only as a matching pair, so a value made of a single '"' is kept as it
      // is.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      return std::string(trimmed(value));
    }
    at = next;
  }
  return {};
}

std::string decode_body_text(std::string_view body, std::string_view content_type) {
  const std::string charset = lower_case(declared_charset(content_type));
  if (is_utf8_name(charset)) return to_valid_utf8(body);
  if (is_latin1_name(charset)) return from_latin1(body);
  std::string out;
  // The iconv output is checked again, so the result is valid UTF-8 whatever iconv produced.
  if (convert_with_iconv(charset, body, out)) return to_valid_utf8(out);
  return to_valid_utf8(body);
}

}  // namespace orvessa
