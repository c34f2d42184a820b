#include "backend/random_source.h"

#include <cerrno>
#include <string>

#include <sys/random.h>

#include "backend/os_error.h"

namespace orvessa {

Status fill_random(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    // getrandom gives at most 32 MiB per call and may be cut short by a signal: loop.
    const ssize_t got = getrandom(buffer.data() + filled, buffer.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return fail("Random source failed: " + os_error_text(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return Done{};
}

}  // namespace orvessa
