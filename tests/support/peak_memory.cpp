/*
 * Scans /proc/self/status line by line and returns the number on its VmHWM line, or -1 when there
 * is none.
 */
#include "support/peak_memory.h"

#include <fstream>
#include <string>

namespace orvessa::testing {

long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // std::stol skips the padding after the colon and stops at the trailing unit.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace orvessa::testing
