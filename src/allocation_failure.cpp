// The program's global allocation functions: an allocation that cannot be satisfied writes
// "memory allocation of N bytes failed" to standard error and aborts at once, so the report names
// the size. Nothing here allocates on the failure path.
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// The loop handles write taking only part of the text. It stops on an error or a zero return,
// since the caller aborts next anyway.
void write_all(const char* text, std::size_t length) noexcept {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

[[noreturn]] void report_allocation_failure(std::size_t size) noexcept {
  char digits[24];
  std::size_t count = 0;
  do {
    // Digits are written from the end of the array backward. For 4096, the digits 6, 9, 0 and 4
    // fill the last four slots, count becomes 4, and the text starts at digits + 20. Twenty-four
    // slots cover the 20 digits of a 64-bit maximum.
    digits[sizeof digits - 1 - count] = static_cast<char>('0' + size % 10);
    size /= 10;
    ++count;
  } while (size != 0 && count < sizeof digits);
  static constexpr char kPrefix[] = "memory allocation of ";
  static constexpr char kSuffix[] = " bytes failed\n";
  write_all(kPrefix, sizeof kPrefix - 1);
  write_all(digits + sizeof digits - count, count);
  write_all(kSuffix, sizeof kSuffix - 1);
  // abort neither returns nor unwinds, so no destructor or handler runs that might allocate.
  std::abort();
}

void* allocate(std::size_t size) noexcept {
  // A zero-byte request asks malloc for 1 byte, so a zero size cannot yield a null that would be
  // taken for failure.
  void* block = std::malloc(size == 0 ? 1 : size);
  // The message names the size that was asked for, so a failed request for 0 bytes reports 0.
  if (block == nullptr) report_allocation_failure(size);
  return block;
}

void* try_allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept {
  const auto align = static_cast<std::size_t>(alignment);
  // aligned_alloc wants a size that is a multiple of the alignment.
  const std::size_t rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;
  // For a size near the top of size_t, the sum wraps and rounded ends up below size. Returning
  // null then reports failure instead of handing back a block that is too small.
  return rounded < size ? nullptr : std::aligned_alloc(align, rounded);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept {
  void* block = try_allocate_aligned(size, alignment);
  // The report names the caller's size, not the rounded one.
  if (block == nullptr) report_allocation_failure(size);
  return block;
}

}  // namespace

// These forms never return null and never throw: a failed allocation ends the program.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
// The nothrow forms keep their promise: the caller handles a null answer itself.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size == 0 ? 1 : size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate_aligned(size, alignment); }
// On failure this returns null with no message, the same as the unaligned nothrow forms.
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return try_allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return try_allocate_aligned(size, alignment);
}

// Every block here comes from malloc or aligned_alloc, and free releases both. That is why every
// form ignores its size and alignment arguments.
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { std::free(block); }
