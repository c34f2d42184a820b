/*
 * Checks that json_digest gives different digests to values that differ only in how an array is
 * split, in value kind, key, nesting shape or raw string bytes, and equal digests to objects whose
 * keys come in another order. It also checks that the digest finishes on deeply nested input.
 */
#include "backend/json_digest.h"

#include <string>

#include <gtest/gtest.h>

namespace orvessa {
namespace {

using nlohmann::json;

TEST(JsonDigest, TellsApartValuesThatDifferInShapeKindOrBytesAndMatchesEqualOnes) {
  const std::pair<json, json> different[] = {
      {json::array({"a", "b"}), json::array({"ab"})},
      {json{{"a", 1}}, json{{"a", "1"}}},
      {json{{"a", 1}}, json{{"b", 1}}},
      {json::parse("[[],[]]"), json::parse("[[[]]]")},
      {json::parse("[1,[2]]"), json::parse("[[1],2]")},
      {json::parse("{}"), json::parse("[]")},
      {json(nullptr), json("null")},
      {json("\xff"), json("\xfe")},  // not UTF-8: still their own bytes
      {json(1), json(1.0)},
  };
  for (const auto& [left, right] : different) {
    // The replace handler lets dump print the strings that are not UTF-8 instead of throwing while
    // the failure message is written.
    EXPECT_NE(json_digest(left), json_digest(right)) << left.dump(-1, ' ', false, json::error_handler_t::replace);
  }
  EXPECT_EQ(json_digest(json::parse(R"({"b":[1,{"c":null}],"a":"x"})")),
            json_digest(json::parse(R"({"a":"x","b":[1,{"c":null}]})")));
}

TEST(JsonDigest, WalksAValueNestedFarDeeperThanTheCallStackGoes) {
  // At 200,000 levels of arrays, the digests must match for equal input and differ once one more
  // empty array sits at the bottom.
  const std::string depth(200'000, '[');
  const json deep = json::parse(depth + std::string(200'000, ']'));
  const json deeper = json::parse(depth + "[]" + std::string(200'000, ']'));
  EXPECT_EQ(json_digest(deep), json_digest(json::parse(depth + std::string(200'000, ']'))));
  EXPECT_NE(json_digest(deep), json_digest(deeper));
}

}  // namespace
}  // namespace orvessa
