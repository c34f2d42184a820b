#pragma once
// Helpers of the build-time generators: C++ literals for bytes and texts, and writing a generated
// file only when its text changed (so an unchanged page does not rebuild the program).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace orvessa::tools {

// "{0x3c,0x21,...}" with line breaks every few bytes.
std::string cpp_byte_list(std::span<const std::uint8_t> bytes);

// A C++ string literal holding exactly these bytes (octal escapes for anything but plain ASCII).
std::string cpp_string_literal(std::string_view text);

// Writes the text to the path unless the file already holds it. Throws std::runtime_error.
void write_if_changed(const std::filesystem::path& path, std::string_view text);

// The main of a generator "NAME INPUT OUTPUT.cpp": writes generate(INPUT) to OUTPUT.cpp. Returns
// 2 for a wrong command line, 1 (with the error on standard error) when generating fails.
int run_generator(int argc, char** argv, std::string_view usage,
                  const std::function<std::string(const char* input)>& generate);

}  // namespace orvessa::tools
