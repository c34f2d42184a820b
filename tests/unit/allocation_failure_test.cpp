// The program's allocation functions: an allocation that cannot be satisfied reports its size on
// standard error and aborts, instead of throwing into code that cannot handle it.
#include <cstddef>
#include <new>

#include <gtest/gtest.h>

namespace {

void* allocate_far_too_much(std::size_t size) { return ::operator new(size); }
void* allocate_far_too_much_array(std::size_t size) { return ::operator new[](size); }

TEST(AllocationFailureDeathTest, ReportsTheRequestedSizeAndAborts) {
  const std::size_t size = std::size_t{1} << 62;
  EXPECT_DEATH(allocate_far_too_much(size), "^memory allocation of 4611686018427387904 bytes failed\n$");
  EXPECT_DEATH(allocate_far_too_much_array(size + 8), "^memory allocation of 4611686018427387912 bytes failed\n$");
}

TEST(AllocationFailure, NothrowFormsAnswerNullForTheirCallerToHandle) {
  void* block = ::operator new (std::size_t{1} << 62, std::nothrow);
  EXPECT_EQ(block, nullptr);
  void* small = ::operator new(64);
  EXPECT_NE(small, nullptr);
  ::operator delete(small);
}

}  // namespace
