#pragma once
// The backend's progress lines on standard output: one line per command step.
#include <string_view>

namespace orvessa {

// Writes the line and a line break in one write, so lines of concurrent tasks never interleave.
// A failing standard output is ignored: a progress line is never a reason for a command to fail.
void print_line(std::string_view line) noexcept;

}  // namespace orvessa
