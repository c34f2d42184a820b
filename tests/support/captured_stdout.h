#pragma once
// Captures what the process writes to standard output (file descriptor 1) while it lives.
#include <string>

namespace orvessa::testing {

class CapturedStdout {
 public:
  CapturedStdout();
  ~CapturedStdout();
  CapturedStdout(const CapturedStdout&) = delete;
  CapturedStdout& operator=(const CapturedStdout&) = delete;

  // Everything written since the capture began; the capture goes on.
  std::string text() const;

 private:
  int saved_fd_ = -1;
  int capture_fd_ = -1;
};

}  // namespace orvessa::testing
