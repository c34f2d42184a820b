// One page of the pin list read as it is parsed: what each row says, the digests that tell rows
// apart, and a page read in memory that does not grow with its nesting or the rows past the limit.
#include "backend/pin_list_page.h"

#include <string>

#include <gtest/gtest.h>

namespace orvessa {
namespace {

// A row limit no page here comes near.
constexpr std::uint64_t kAnyRows = 1'000'000;

// Wraps rows in a page whose count of 9 matches no test, so the row counts checked below come from
// the rows array itself.
std::string page_of(const std::string& rows) { return R"({"count":9,"rows":[)" + rows + "]}"; }

std::uint64_t digest_of(const std::string& row) {
  const auto page = read_pin_list_page(page_of(row), kAnyRows);
  EXPECT_TRUE(page.ok()) << row;
  // Gives 0 when the page fails or holds other than one row, after the expectation above has
  // reported it.
  return page.ok() && page.value().row_digests.size() == 1 ? page.value().row_digests[0] : 0;
}

TEST(PinListPage, EachRowsDigestTellsItApartFromAnyOtherAndMatchesAnEqualOne) {
  // Besides the pairs of the whole-value digest, a sign and a nested field inside metadata must
  // also change a row's digest.
  const std::pair<std::string, std::string> different[] = {
      {R"(["a","b"])", R"(["ab"])"},
      {R"({"a":1})", R"({"a":"1"})"},
      {R"({"a":1})", R"({"b":1})"},
      {"[[],[]]", "[[[]]]"},
      {"[1,[2]]", "[[1],2]"},
      {"{}", "[]"},
      {"null", R"("null")"},
      {"\"\xc3\xbf\"", "\"\xc3\xbe\""},
      {"1", "1.0"},
      {"-1", "1"},
      {R"({"metadata":{"title":"a"}})", R"({"metadata":{"title":"b"}})"},
  };
  for (const auto& [left, right] : different) EXPECT_NE(digest_of(left), digest_of(right)) << left << " " << right;
  EXPECT_EQ(digest_of(R"({"a":"x","b":[1,{"c":null}]})"), digest_of(R"({"a":"x","b":[1,{"c":null}]})"));
}

TEST(PinListPage, TakesWhatEachRowSaysAndTheLaterOfTwoEqualKeys) {
  const std::string named = R"({"ipfs_pin_hash":"Qm1","date_pinned":"2023-07-07T17:33:19.774Z",)";
  // Eight rows: five named ones become files, and the nameless ones still count without needing a
  // hash or date. A string mtime is read as a number. A negative one falls back to date_pinned in
  // whole seconds (2023-07-07T17:33:19.774Z gives 1688751199), while -0 gives 0 and a date before
  // 1970 gives 0. With repeated keys the later wins, giving e.txt and its 1969 date, and f.txt's
  // row loses its name to the second metadata.
  const auto page = read_pin_list_page(
      page_of(named + R"("metadata":{"name":"a.txt","keyvalues":{"mtime":"1700000000"}}},)" + named +
              R"("metadata":{"name":"b.txt","keyvalues":{"mtime":1600000000}}},)" + named +
              R"("metadata":{"name":"c.txt","keyvalues":{"mtime":-5}}},)" + named +
              R"("metadata":{"name":"g.txt","keyvalues":{"mtime":-0}}},)" +
              R"({"ipfs_pin_hash":"Qm2","date_pinned":"x","metadata":{"name":"d.txt","name":"e.txt"},)"
              R"("date_pinned":"1969-12-31T23:59:59Z"},)" +
              R"({"metadata":{"name":null}},7,)" + named +
              R"("metadata":{"name":"f.txt"},"metadata":{"keyvalues":{"mtime":"1"}}})"),
      kAnyRows);
  ASSERT_TRUE(page.ok()) << page.error();
  EXPECT_TRUE(page.value().has_rows);
  EXPECT_EQ(page.value().row_count, 8u);
  EXPECT_EQ(page.value().row_digests.size(), 8u);
  const std::vector<PinataFile> files = {{"a.txt", "Qm1", 1700000000},
                                         {"b.txt", "Qm1", 1600000000},
                                         {"c.txt", "Qm1", 1688751199},
                                         {"g.txt", "Qm1", 0},
                                         {"e.txt", "Qm2", 0}};
  EXPECT_EQ(page.value().files, files);
}

TEST(PinListPage, AnswersThePagesFaultsAsTheListTellsThem) {
  const std::pair<std::string, std::string> faults[] = {
      {page_of(R"({"metadata":{"name":"a"},"ipfs_pin_hash":"Qm1"})"), "Missing date_pinned"},
      {page_of(R"({"metadata":{"name":"a"},"date_pinned":"2023-07-07T17:33:19Z"})"), "Missing ipfs_pin_hash"},
      {page_of(R"({"metadata":{"name":"a"},"date_pinned":5,"ipfs_pin_hash":"Qm1"})"), "Missing date_pinned"},
      // A broken text anywhere counts before a faulty row.
      {R"({"rows":[{"metadata":{"name":"a"}}],)", "Failed to parse Pinata response: "},
  };
  for (const auto& [body, error] : faults) {
    const auto page = read_pin_list_page(body, kAnyRows);
    ASSERT_FALSE(page.ok()) << body;
    EXPECT_EQ(page.error().rfind(error, 0), 0u) << page.error();
  }
  // Bodies without a rows array read as a page with no rows rather than as a fault; when rows is
  // given twice, the later null wins.
  for (const std::string body : {"[]", "5", R"({"rows":{}})", R"({"rows":[],"rows":null})"}) {
    const auto page = read_pin_list_page(body, kAnyRows);
    ASSERT_TRUE(page.ok()) << body;
    EXPECT_FALSE(page.value().has_rows) << body;
  }
}

TEST(PinListPage, StopsAtTheFirstRowPastTheLimitAndReadsAnyDepth) {
  // The fourth row is never closed, yet the page reads, because reading stops as soon as a row
  // past the limit begins.
  const auto over = read_pin_list_page(page_of("{},{},{},{"), 3);
  ASSERT_TRUE(over.ok()) << over.error();
  EXPECT_TRUE(over.value().over_row_limit);
  // Exactly as many rows as the limit is not over it.
  const auto exact = read_pin_list_page(page_of("{},{},{}"), 3);
  ASSERT_TRUE(exact.ok()) << exact.error();
  EXPECT_FALSE(exact.value().over_row_limit);
  EXPECT_EQ(exact.value().row_count, 3u);

  // Three million levels in each of two equal rows; their digests must match.
  const std::string deep = std::string(3'000'000, '[') + std::string(3'000'000, ']');
  const auto nested = read_pin_list_page(page_of(deep + "," + deep), kAnyRows);
  ASSERT_TRUE(nested.ok()) << nested.error();
  ASSERT_EQ(nested.value().row_digests.size(), 2u);
  EXPECT_EQ(nested.value().row_digests[0], nested.value().row_digests[1]);
}

}  // namespace
}  // namespace orvessa
