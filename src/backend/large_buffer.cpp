#include "backend/large_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include <sys/mman.h>

namespace orvessa {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
// Below this a plain heap block is cheaper than a mapping of its own.
constexpr std::size_t kMappedFrom = std::size_t{4} << 20;

}  // namespace

LargeBuffer::LargeBuffer(std::size_t size) : size_(size), capacity_(size) {
  if (size < kMappedFrom) {
    data_ = static_cast<std::uint8_t*>(std::malloc(size > 0 ? size : 1));
    if (data_ == nullptr) throw std::bad_alloc();
    return;
  }
  if (size > SIZE_MAX - 2 * kHugePage) throw std::bad_alloc();
  const std::size_t length = (size + kHugePage - 1) / kHugePage * kHugePage;
  // Mapped one huge page longer, then trimmed, so the buffer starts on a huge-page boundary.
  void* mapped = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) ::munmap(mapped, aligned - start);
  const std::size_t tail = kHugePage - (aligned - start);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + length), tail);
  data_ = reinterpret_cast<std::uint8_t*>(aligned);
  mapped_ = length;
  // A hint: without huge pages the buffer works the same, only fills more slowly.
  ::madvise(data_, length, MADV_HUGEPAGE);
}

bool LargeBuffer::set_size(std::size_t size) {
  if (size > capacity_) return false;
  size_ = size;
  return true;
}

LargeBuffer::~LargeBuffer() { release(); }

LargeBuffer::LargeBuffer(LargeBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, 0)) {}

LargeBuffer& LargeBuffer::operator=(LargeBuffer&& other) noexcept {
  if (this != &other) {
    release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    mapped_ = std::exchange(other.mapped_, 0);
  }
  return *this;
}

void LargeBuffer::release() noexcept {
  if (data_ == nullptr) return;
  if (mapped_ > 0) {
    ::munmap(data_, mapped_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
}

}  // namespace orvessa
