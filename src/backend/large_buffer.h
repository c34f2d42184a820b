#pragma once
// A byte buffer for whole files: uninitialised on allocation (the read or the download fills it)
// and, when large, backed by transparent huge pages, so that filling it costs far fewer page
// faults. Move-only.
#include <cstddef>
#include <cstdint>
#include <span>

namespace orvessa {

class LargeBuffer {
 public:
  LargeBuffer() = default;
  // Throws std::bad_alloc when the memory cannot be had.
  explicit LargeBuffer(std::size_t size);
  ~LargeBuffer();
  LargeBuffer(LargeBuffer&& other) noexcept;
  LargeBuffer& operator=(LargeBuffer&& other) noexcept;
  LargeBuffer(const LargeBuffer&) = delete;
  LargeBuffer& operator=(const LargeBuffer&) = delete;

  std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::span<std::uint8_t> span() const { return {data_, size_}; }
  // Moves the end within the allocation (new bytes are uninitialised); false beyond the capacity.
  bool set_size(std::size_t size);

 private:
  void release() noexcept;

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  std::size_t mapped_ = 0;  // bytes mapped; 0 when the memory came from the heap
};

}  // namespace orvessa
