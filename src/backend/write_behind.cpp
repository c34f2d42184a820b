#include "backend/write_behind.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include <openssl/crypto.h>

namespace orvessa {

WriteBehind::WriteBehind(AtomicFileWriter& file, std::size_t buffer_size)
    : file_(file), buffer_size_(buffer_size), buffers_{LargeBuffer(buffer_size), LargeBuffer()} {}

std::uint8_t* WriteBehind::room(std::size_t offset, std::size_t length) {
  reach_[filling_] = std::max(reach_[filling_], offset + length);
  return buffers_[filling_].data() + offset;
}

WriteBehind::~WriteBehind() {
  if (writer_) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      stopping_ = true;
    }
    changed_.notify_all();
    writer_->join();
  }
  for (std::size_t i = 0; i < 2; ++i) {
    if (reach_[i] > 0) OPENSSL_cleanse(buffers_[i].data(), reach_[i]);
  }
}

void WriteBehind::write_loop() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return pending_ > 0 || stopping_; });
    if (pending_ == 0) return;
    // The buffer not being filled is this thread's until pending_ drops to 0.
    const std::uint8_t* bytes = buffers_[1 - filling_].data();
    const std::size_t count = pending_;
    hold.unlock();
    auto written = file_.write({bytes, count});
    hold.lock();
    if (!written && !failure_) failure_ = written.error();
    pending_ = 0;
    changed_.notify_all();
  }
}

Status WriteBehind::wait_idle(std::unique_lock<std::mutex>& hold) {
  changed_.wait(hold, [this] { return pending_ == 0; });
  if (failure_) return fail(*failure_);
  return Done{};
}

// Only while no write is under way in the other thread.
Status WriteBehind::write_here(std::size_t count) {
  if (!failure_ && count > 0) {
    if (auto written = file_.write({buffers_[filling_].data(), count}); !written) failure_ = written.error();
  }
  if (failure_) return fail(*failure_);
  return Done{};
}

Status WriteBehind::hand_over(std::size_t count, std::size_t keep) {
  if (!writer_) {
    if (buffers_[1].data() == nullptr) buffers_[1] = LargeBuffer(buffer_size_);
    try {
      writer_.emplace([this] { write_loop(); });
    } catch (const std::system_error&) {
      // No thread to be had: the write is made here, as without this class.
      if (auto written = write_here(count); !written) return written;
      std::memmove(room(0, keep), buffers_[filling_].data() + count, keep);
      return Done{};
    }
  }
  std::unique_lock<std::mutex> hold(lock_);
  if (auto idle = wait_idle(hold); !idle) return idle;
  const std::size_t handed = filling_;
  filling_ = 1 - filling_;
  pending_ = count;
  hold.unlock();
  changed_.notify_all();
  // The writer reads only the first `count` bytes of the handed buffer: its tail is still free.
  std::memcpy(room(0, keep), buffers_[handed].data() + count, keep);
  return Done{};
}

Status WriteBehind::finish(std::size_t count) {
  if (writer_) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return pending_ == 0; });
  }
  return write_here(count);
}

}  // namespace orvessa
