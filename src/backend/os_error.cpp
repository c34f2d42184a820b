#include "backend/os_error.h"

#include <string.h>

namespace orvessa {

std::string os_error_text(int code) {
  char buffer[256];
  // GNU strerror_r: returns the message, in buffer or in static storage; thread-safe either way.
  const char* message = strerror_r(code, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(code) + ")";
}

}  // namespace orvessa
