#include "backend/progress_log.h"

#include <cstdio>
#include <string>

namespace orvessa {

void print_line(std::string_view line) noexcept {
  try {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line);
    text.push_back('\n');
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  } catch (...) {
    // Out of memory while building one line: drop the line, keep the command going.
  }
}

}  // namespace orvessa
