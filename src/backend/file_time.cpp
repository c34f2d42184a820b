#include "backend/file_time.h"

namespace orvessa {

std::uint64_t modified_whole_seconds(const struct stat& status) {
  // tv_nsec is never negative, so tv_sec is already the floor of the time.
  return status.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(status.st_mtim.tv_sec);
}

}  // namespace orvessa
