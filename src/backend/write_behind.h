#pragma once
// Writes a file from a second thread while the caller fills the next buffer, so decrypting what
// arrives and copying it into the file's pages overlap instead of taking turns. Two buffers: the
// caller fills one while the other is written. Errors of a write are the file's own texts; one
// shows at the next hand-over or at finish, and no write follows it.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "backend/atomic_file.h"
#include "backend/large_buffer.h"
#include "core/result.h"

namespace orvessa {

class WriteBehind {
 public:
  // Buffers of `buffer_size` bytes each, uninitialised, the second made at the first hand-over;
  // `file` must outlive this object. Throws std::bad_alloc when memory runs out.
  WriteBehind(AtomicFileWriter& file, std::size_t buffer_size);
  ~WriteBehind();  // waits for the write under way; wipes both buffers
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The place of `length` bytes at `offset` in the buffer to fill (offset + length at most
  // buffer_size): only the part of a buffer so given out is wiped at the end.
  std::uint8_t* room(std::size_t offset, std::size_t length);

  // Gives the first `count` bytes of the buffer to be written and makes the other buffer current,
  // once its own write is done; the bytes of the old buffer from `count` up are copied to the
  // start of the new one (`keep` of them). Fails with the text of a write that failed before.
  Status hand_over(std::size_t count, std::size_t keep);

  // Writes the first `count` bytes of the buffer after everything handed over, and waits for it all.
  Status finish(std::size_t count);

 private:
  void write_loop();
  Status wait_idle(std::unique_lock<std::mutex>& hold);
  Status write_here(std::size_t count);

  AtomicFileWriter& file_;
  std::size_t buffer_size_;
  LargeBuffer buffers_[2];
  std::size_t reach_[2] = {0, 0};  // bytes of each buffer given out so far
  std::size_t filling_ = 0;

  std::mutex lock_;
  std::condition_variable changed_;
  std::size_t pending_ = 0;  // bytes of the other buffer still to write; 0 when idle
  bool stopping_ = false;
  std::optional<std::string> failure_;
  std::optional<std::thread> writer_;  // started at the first hand-over: small files need none
};

}  // namespace orvessa
