/*
 * Produces C++ source text for build-time generators and writes it to disk. The literal builders
 * turn bytes into brace lists or string literals, write_if_changed writes only differing content
 * through a temporary file, and run_generator maps the command line and any exception to an exit
 * code.
 */
#include "tools/cpp_source_writer.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>

namespace orvessa::tools {

std::string cpp_byte_list(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "{";
  // Each byte takes five characters ("0xHH,") plus five for each line break per 20 bytes; for 40
  // bytes that gives 200 + 10 + 4 = 214, one more than the 213 produced.
  out.reserve(bytes.size() * 5 + bytes.size() / 4 + 4);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Breaks come before bytes 0, 20, 40 and so on; the trailing comma is allowed in a braced
    // list.
    if (i % 20 == 0) out += "\n    ";
    out += "0x";
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0F];
    out += ',';
  }
  out += "\n}";
  return out;
}

std::string cpp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
      out += c;
    } else {
      // Three-digit octal escapes never run into the next character, unlike \x.
      out += '\\';
      // Byte 0x0A becomes \012 and '"' becomes \042.
      out += static_cast<char>('0' + ((byte >> 6) & 7));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
    }
  }
  out += '"';
  return out;
}

void write_if_changed(const std::filesystem::path& path, std::string_view text) {
  std::error_code error;
  // A missing file sets the error and falls through to writing; a size mismatch skips reading.
  if (std::filesystem::file_size(path, error) == text.size() && !error) {
    std::ifstream existing(path, std::ios::binary);
    std::string old(text.size(), '\0');
    // A failed read or differing content falls through to a rewrite.
    if (existing.read(old.data(), static_cast<std::streamsize>(old.size())) && old == text) return;
  }
  std::filesystem::path temporary = path;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  // The target is only replaced once the temporary file is complete, so a failed write leaves it
  // untouched.
  std::filesystem::rename(temporary, path);
}

int run_generator(int argc, char** argv, std::string_view usage,
                  const std::function<std::string(const char* input)>& generate) {
  const std::string name = std::filesystem::path(argv[0]).filename().string();
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s %.*s\n", argv[0], static_cast<int>(usage.size()), usage.data());
    return 2;
  }
  // Any std::exception from generating or writing ends with exit code 1.
  try {
    write_if_changed(argv[2], generate(argv[1]));
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", name.c_str(), error.what());
    return 1;
  }
  return 0;
}

}  // namespace orvessa::tools
