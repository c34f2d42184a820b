// An answer's body decoded by the charset that its Content-Type declares. Input: the Content-Type
// value, a line feed, then the body. The text must come out as valid UTF-8, whatever the bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "backend/body_text.h"
#include "backend/utf8_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t line_end = input.find('\n');
  const std::string_view content_type = input.substr(0, line_end);
  const std::string_view body = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);
  const std::string text = orvessa::decode_body_text(body, content_type);
  if (orvessa::to_valid_utf8(text) != text) std::abort();
  return 0;
}
