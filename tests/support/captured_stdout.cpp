/*
 * Points file descriptor 1 at an unlinked temporary file for the object's lifetime and restores
 * the saved descriptor when it is destroyed. Each step flushes stdout first so buffered output
 * lands on the right side of the switch.
 */
#include "support/captured_stdout.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace orvessa::testing {

CapturedStdout::CapturedStdout() {
  std::fflush(stdout);
  char name[] = "/tmp/orvessa-stdout-XXXXXX";
  capture_fd_ = mkstemp(name);
  if (capture_fd_ < 0) throw std::runtime_error("mkstemp failed");
  unlink(name);
  saved_fd_ = dup(STDOUT_FILENO);
  if (saved_fd_ < 0 || dup2(capture_fd_, STDOUT_FILENO) < 0) throw std::runtime_error("cannot redirect stdout");
}

CapturedStdout::~CapturedStdout() {
  std::fflush(stdout);
  dup2(saved_fd_, STDOUT_FILENO);
  close(saved_fd_);
  close(capture_fd_);
}

std::string CapturedStdout::text() const {
  std::fflush(stdout);
  std::string contents;
  char block[4096];
  for (off_t offset = 0;;) {
    // pread leaves the offset that fd 1 shares with capture_fd_ untouched, so later writes keep
    // appending after what was read.
    const ssize_t got = pread(capture_fd_, block, sizeof block, offset);
    if (got <= 0) break;
    contents.append(block, static_cast<std::size_t>(got));
    offset += got;
  }
  return contents;
}

}  // namespace orvessa::testing
