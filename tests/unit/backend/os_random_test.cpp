/*
 * Checks os_error_text, which joins the system's message for an error code with the number, and
 * fill_random, which fills a buffer of any size from the operating system.
 */
#include <cerrno>
#include <set>

#include <gtest/gtest.h>

#include "backend/app_state.h"
#include "backend/os_error.h"
#include "backend/random_source.h"

namespace orvessa {
namespace {

TEST(OsErrorText, GivesTheSystemMessageAndTheCode) {
  struct Case {
    int code;
    const char* text;
  };
  // An unknown code still gets the system's generic message and the number.
  const Case cases[] = {{ENOENT, "No such file or directory (os error 2)"},
                        {EACCES, "Permission denied (os error 13)"},
                        {ENOTDIR, "Not a directory (os error 20)"},
                        {EISDIR, "Is a directory (os error 21)"},
                        {99999, "Unknown error 99999 (os error 99999)"}};
  for (const auto& c : cases) EXPECT_EQ(os_error_text(c.code), c.text);
}

TEST(RandomSource, FillsBuffersLargerThanOneSystemCallGives) {
  // getrandom hands out at most 32 MiB - 1 per call, so this needs the loop.
  Bytes big((std::size_t{32} << 20) + 4096, 0);
  ASSERT_TRUE(fill_random(big).ok());
  std::size_t zero_tail = 0;
  // Counts zero bytes from the end. A filled tail ends in a run of 64 zeros with negligible
  // chance, while an unfilled one would stay all zero.
  for (auto it = big.rbegin(); it != big.rend() && *it == 0; ++it) ++zero_tail;
  EXPECT_LT(zero_tail, 64u) << "the end of the buffer was filled too";

  std::set<Bytes> draws;
  for (int i = 0; i < 32; ++i) {
    Bytes nonce(12);
    ASSERT_TRUE(fill_random(nonce).ok());
    draws.insert(nonce);
  }
  EXPECT_EQ(draws.size(), 32u);
  Bytes empty;
  EXPECT_TRUE(fill_random(empty).ok());
}

}  // namespace
}  // namespace orvessa
