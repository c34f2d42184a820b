/*
 * Compares file status records: whole-second modification times, and exact device, inode, size and
 * timestamp equality to tell whether a file is still the same version.
 */
#include "backend/file_time.h"

#include <cstdio>

namespace orvessa {
namespace {

bool same_time(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

std::uint64_t modified_whole_seconds(const struct stat& status) {
  // tv_nsec is never negative, so tv_sec is already the floor of the time.
  return status.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(status.st_mtim.tv_sec);
}

bool same_file_state(const struct stat& before, const struct stat& now) {
  return before.st_dev == now.st_dev && before.st_ino == now.st_ino && before.st_size == now.st_size &&
         same_time(before.st_mtim, now.st_mtim) && same_time(before.st_ctim, now.st_ctim);
}

std::string file_version_text(const struct stat& status) {
  char text[128];
  // Fields are device, inode, size, modification time and change time, separated by colons.
  // Nanoseconds are zero-padded to nine digits, so each state has exactly one text.
  std::snprintf(text, sizeof text, "%ju:%ju:%jd:%jd.%09ld:%jd.%09ld", static_cast<std::uintmax_t>(status.st_dev),
                static_cast<std::uintmax_t>(status.st_ino), static_cast<std::intmax_t>(status.st_size),
                static_cast<std::intmax_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec,
                static_cast<std::intmax_t>(status.st_ctim.tv_sec), status.st_ctim.tv_nsec);
  return text;
}

}  // namespace orvessa
