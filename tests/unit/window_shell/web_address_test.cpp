// Web addresses: the checked parse and the normalised text form.
#include "window_shell/web_address.h"

#include <gtest/gtest.h>

namespace orvessa {
namespace {

TEST(WebAddress, ParsesAndNormalises) {
  auto parsed = parse_web_address("HTTP://LocalHost:8080/a/b?x=1#top");
  ASSERT_TRUE(parsed.ok()) << parsed.error();
  EXPECT_EQ(parsed.value(), (WebAddress{"http", "localhost", 8080, "/a/b", "x=1", "top"}));
  auto bare = parse_web_address("https://example.org");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(to_string(bare.value()), "https://example.org/");
  EXPECT_FALSE(bare.value().port);
  EXPECT_FALSE(parse_web_address("http://user@localhost/").ok());
}

}  // namespace
}  // namespace orvessa
