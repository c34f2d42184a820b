// list_pinata_files through dispatch_command against the fake service.
#include "backend/pin_list.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/captured_stdout.h"
#include "support/command_runner.h"
#include "support/fake_pinning_service.h"

namespace orvessa {
namespace {

using nlohmann::json;
using testing::CapturedStdout;
using testing::CommandRunner;
using testing::Endpoint;
using testing::FakePinningService;
using testing::Fault;
using testing::PinOrder;
using testing::Transport;

// The fixture gives the backend the fake service's token before each test, so a listing reaches
// the service. targets() returns the request targets the service has received, in the order they
// arrived.
class PinList : public ::testing::Test {
 protected:
  FakePinningService service;
  CommandRunner backend{service.endpoints()};

  void SetUp() override { ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error); }
  // Runs the command through dispatch with no arguments, as an ordinary caller would.
  CallReply list() { return backend.run("list_pinata_files"); }

  std::vector<std::string> targets() const {
    std::vector<std::string> seen;
    for (const auto& request : service.requests()) seen.push_back(request.target);
    return seen;
  }
};

// Only rows that are objects with a string metadata.name are listed. The others, including a bare
// string row, are skipped without error, and the printed count of 3 is the number of rows listed.
TEST_F(PinList, ReadsNamedRowsInTheServicesOrderAndSkipsUnnamedOnes) {
  service.set_pin_list_body(R"({"count":6,"rows":[
    {"ipfs_pin_hash":"QmA","date_pinned":"2023-07-07T17:33:19.774Z","metadata":{"name":"a.txt","keyvalues":null}},
    {"ipfs_pin_hash":"QmNoName","metadata":{"keyvalues":null}},
    {"metadata":{"name":5},"date_pinned":null},
    {"metadata":null},
    "not a row",
    {"ipfs_pin_hash":"QmB","date_pinned":"1970-01-01T02:00:01.999+02:00","metadata":{"name":"say \"hi\""}},
    {"ipfs_pin_hash":"QmC","date_pinned":"1969-12-31T23:59:59Z","metadata":{"name":"a.txt"},"extra":[1,2]}
  ]})");
  CapturedStdout out;
  const auto reply = list();
  ASSERT_FALSE(reply.is_error) << reply.text;
  // QmB's date of 02:00:01.999+02:00 is 00:00:01.999 UTC, so the offset is subtracted and the
  // fraction dropped, which gives 1. The escaped quotes in its name come back unchanged, and QmC's
  // extra field is ignored.
  EXPECT_EQ(reply.text,
            R"([{"name":"a.txt","cid":"QmA","modified":1688751199},{"name":"say \"hi\"","cid":"QmB","modified":1},)"
            R"({"name":"a.txt","cid":"QmC","modified":0}])")
      << "a pinning before 1970 counts as 0, as an old local file does";
  EXPECT_EQ(out.text(), "Listing files from Pinata\nParsed 3 files from Pinata\n");
  // Exactly one request with pageLimit=1000 and no pageOffset is sent, because a page of fewer
  // than 1000 rows ends the listing.
  EXPECT_EQ(targets(), std::vector<std::string>{"/data/pinList?status=pinned&pageLimit=1000"});
}

// Every case is a single row pinned at 1688751199. modified comes from keyvalues.mtime only when
// that is a digit-only string or an unsigned integer no larger than 9007199254740991; otherwise
// the pinning time is used.
TEST_F(PinList, TakesTheModificationTimeTheUploadRecordedElseTheTimeOfPinning) {
  // Pinned 2023-07-07T17:33:19Z = 1688751199.
  struct Case {
    const char* metadata;
    std::uint64_t modified;
  };
  // Leading zeros are accepted, so "0001234" gives 1234. A sign, a space, an exponent, a fraction,
  // an empty string, a float, a bool or a null all fall back to the pinning time, and the key is
  // matched case-sensitively ("MTIME" falls back).
  const Case cases[] = {
      {R"({"name":"a","keyvalues":{"mtime":"1700000000"}})", 1700000000},
      {R"({"name":"a","keyvalues":{"other":"x","mtime":"0"}})", 0},
      {R"({"name":"a","keyvalues":{"mtime":"0001234"}})", 1234},
      {R"({"name":"a","keyvalues":{"mtime":1700000001}})", 1700000001},
      {R"({"name":"a","keyvalues":{"mtime":"9007199254740991"}})", 9007199254740991u},
      {R"({"name":"a","keyvalues":{"mtime":9007199254740991}})", 9007199254740991u},
      // No time, or one that is not a whole number of seconds the page can carry: the pinning's.
      {R"({"name":"a"})", 1688751199},
      {R"({"name":"a","keyvalues":null})", 1688751199},
      {R"({"name":"a","keyvalues":["mtime","5"]})", 1688751199},
      {R"({"name":"a","keyvalues":{"MTIME":"5"}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":"9007199254740992"}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":"99999999999999999999999"}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":9007199254740992}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":18446744073709551615}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":""}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":"-5"}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":"+5"}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":" 5"}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":"17e8"}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":"12.5"}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":-5}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":1700000000.0}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":true}})", 1688751199},
      {R"({"name":"a","keyvalues":{"mtime":null}})", 1688751199},
  };
  for (const auto& c : cases) {
    // Each case replaces the whole list body, so every listing holds exactly one row.
    service.set_pin_list_body(std::string(R"({"rows":[{"ipfs_pin_hash":"QmA","date_pinned":"2023-07-07T17:33:19.774Z",)"
                                          R"("metadata":)") +
                              c.metadata + "}]}");
    const auto reply = list();
    ASSERT_FALSE(reply.is_error) << c.metadata << ": " << reply.text;
    EXPECT_EQ(json::parse(reply.text)[0]["modified"].get<std::uint64_t>(), c.modified) << c.metadata;
  }
}

// A date_pinned that cannot be parsed fails the listing even though mtime could have supplied
// modified. The date is therefore parsed for every named row, whether or not it is used.
TEST_F(PinList, ARecordedTimeDoesNotExcuseABadRow) {
  service.set_pin_list_body(
      R"({"rows":[{"ipfs_pin_hash":"QmA","date_pinned":"soon","metadata":{"name":"a","keyvalues":{"mtime":"5"}}}]})");
  const auto reply = list();
  EXPECT_TRUE(reply.is_error);
  EXPECT_EQ(reply.text.rfind("Failed to parse date: ", 0), 0u) << reply.text;
}

TEST_F(PinList, AnswersAnEmptyListWhenTheAnswerHasNoRows) {
  // Any body that is not an object with rows as an array lists as empty and prints a note; this
  // includes an array or a bare string. Only a real, empty rows array prints "Parsed 0 files".
  for (const char* body : {R"({"count":0})", R"({"rows":{}})", R"({"rows":null})", R"([{"rows":[]}])", R"("rows")"}) {
    service.set_pin_list_body(body);
    CapturedStdout out;
    const auto reply = list();
    EXPECT_FALSE(reply.is_error) << body;
    EXPECT_EQ(reply.text, "[]") << body;
    EXPECT_EQ(out.text(), "Listing files from Pinata\nNo 'rows' field in Pinata response\n") << body;
  }
  service.set_pin_list_body(R"({"rows":[]})");
  CapturedStdout out;
  EXPECT_EQ(list().text, "[]");
  EXPECT_EQ(out.text(), "Listing files from Pinata\nParsed 0 files from Pinata\n");
}

// Each case puts a valid row before the bad one. The reply is only the error text and no "Parsed"
// line is printed, so no partial list leaks out.
TEST_F(PinList, FailsTheWholeListingOnABadNamedRow) {
  struct Case {
    const char* rows;
    const char* error;
  };
  const char* good = R"({"ipfs_pin_hash":"QmA","date_pinned":"2023-07-07T17:33:19Z","metadata":{"name":"a"}},)";
  // A date_pinned that is null, missing or a number gives "Missing date_pinned". A string that
  // fails to parse gives a parse error whose suffix names the reason; February 30, for example, is
  // out of range.
  const Case cases[] = {
      {R"({"metadata":{"name":"b"},"ipfs_pin_hash":"QmB","date_pinned":null})", "Missing date_pinned"},
      {R"({"metadata":{"name":"b"},"ipfs_pin_hash":"QmB"})", "Missing date_pinned"},
      {R"({"metadata":{"name":"b"},"ipfs_pin_hash":"QmB","date_pinned":1688751199})", "Missing date_pinned"},
      {R"({"metadata":{"name":"b"},"date_pinned":"2023-07-07T17:33:19Z"})", "Missing ipfs_pin_hash"},
      {R"({"metadata":{"name":"b"},"date_pinned":"2023-07-07T17:33:19Z","ipfs_pin_hash":7})", "Missing ipfs_pin_hash"},
      {R"({"metadata":{"name":"b"},"ipfs_pin_hash":"QmB","date_pinned":"2023-07-07 17:33"})",
       "Failed to parse date: premature end of input"},
      {R"({"metadata":{"name":"b"},"ipfs_pin_hash":"QmB","date_pinned":"yesterday"})",
       "Failed to parse date: input contains invalid characters"},
      {R"({"metadata":{"name":"b"},"ipfs_pin_hash":"QmB","date_pinned":"2023-02-30T00:00:00Z"})",
       "Failed to parse date: input is out of range"},
  };
  for (const auto& c : cases) {
    service.set_pin_list_body(std::string(R"({"rows":[)") + good + c.rows + "]}");
    CapturedStdout out;
    const auto reply = list();
    EXPECT_TRUE(reply.is_error) << c.rows;
    EXPECT_EQ(reply.text, c.error) << c.rows;
    EXPECT_EQ(out.text(), "Listing files from Pinata\n");
  }
}

TEST_F(PinList, AnswersABodyThatIsNotJsonWithTheParsersText) {
  // An HTML page, an empty body and a truncated object each fail with the prefix followed by a
  // parser message that is not empty.
  for (const char* body : {"<html>busy</html>", "", R"({"rows":[)"}) {
    service.set_pin_list_body(body);
    const auto reply = list();
    EXPECT_TRUE(reply.is_error);
    EXPECT_EQ(reply.text.rfind("Failed to parse Pinata response: ", 0), 0u) << reply.text;
    EXPECT_GT(reply.text.size(), std::string("Failed to parse Pinata response: ").size());
  }
}

TEST_F(PinList, ReadsRowsNestedFarDeeperThanAnyCallStackGoes) {
  // About 87,000 levels in 175 KB, far under the answer's cap: an unnamed row, and one whose
  // recorded values hold the same depth.
  const std::string deep = std::string(87'000, '[') + std::string(87'000, ']');
  // The unnamed deep array row is skipped, and the deep keyvalues entry does not disturb mtime, so
  // the only row listed carries modified 7.
  service.set_pin_list_body(R"({"rows":[)" + deep +
                            R"(,{"ipfs_pin_hash":"QmA","date_pinned":"2024-01-01T00:00:00Z",)"
                            R"("metadata":{"name":"a","keyvalues":{"mtime":"7","deep":)" +
                            deep + "}}}]}");
  const auto reply = list();
  ASSERT_FALSE(reply.is_error) << reply.text;
  EXPECT_EQ(json::parse(reply.text), json::parse(R"([{"name":"a","cid":"QmA","modified":7}])"));
}

TEST_F(PinList, PagesOnWhileAPageComesBackFull) {
  // oldest_first makes the fake answer in insertion order, so the page boundaries fall at known
  // names.
  service.set_order(PinOrder::oldest_first);
  for (int i = 0; i < 2500; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d", i);
    // Every tenth pin has no name: skipped, but it still fills its page.
    service.add_pin(i % 10 == 9 ? std::nullopt : std::optional<std::string>(name), "2023-07-07T17:33:19.774Z");
  }
  CapturedStdout out;
  const auto reply = list();
  ASSERT_FALSE(reply.is_error) << reply.text.substr(0, 200);
  const auto files = json::parse(reply.text);
  ASSERT_EQ(files.size(), 2250u);
  EXPECT_EQ(files.front()["name"], "f0000");
  EXPECT_EQ(files[899]["name"], "f0998");
  EXPECT_EQ(files[900]["name"], "f1000") << "the second page follows the first in order";
  EXPECT_EQ(files.back()["name"], "f2498");
  // Pages of 1000, 1000 and 500 rows are requested. The short third page ends the paging, and the
  // offset advances by the 1000 rows asked for, not by the rows listed.
  EXPECT_EQ(targets(), (std::vector<std::string>{"/data/pinList?status=pinned&pageLimit=1000",
                                                 "/data/pinList?status=pinned&pageLimit=1000&pageOffset=1000",
                                                 "/data/pinList?status=pinned&pageLimit=1000&pageOffset=2000"}));
  EXPECT_EQ(out.text(), "Listing files from Pinata\nParsed 2250 files from Pinata\n");
}

TEST_F(PinList, AFullLastPageCostsOneEmptyPageMore) {
  // The 1000 pins fill the first page exactly, so a second request at pageOffset 1000 is needed to
  // find it empty.
  for (int i = 0; i < 1000; ++i) service.add_pin("p" + std::to_string(i), "2024-01-01T00:00:00Z");
  const auto reply = list();
  ASSERT_FALSE(reply.is_error);
  const auto files = json::parse(reply.text);
  ASSERT_EQ(files.size(), 1000u);
  EXPECT_EQ(files.front()["name"], "p999") << "newest first, as the service answers by default";
  EXPECT_EQ(targets().size(), 2u);
}

TEST_F(PinList, EndsWithAnErrorWhenTheServiceIgnoresThePageOffset) {
  for (int i = 0; i < 1500; ++i) service.add_pin("p" + std::to_string(i), "2024-01-01T00:00:00Z");
  service.set_ignore_page_offset(true);
  CapturedStdout out;
  const auto reply = list();
  EXPECT_TRUE(reply.is_error);
  // With the offset ignored, the second request returns the same 1000 rows. Because none of them
  // is new, the listing stops with an error instead of looping.
  EXPECT_EQ(reply.text, "Failed to list Pinata files: the page at pageOffset 1000 holds only rows of earlier pages");
  EXPECT_EQ(targets().size(), 2u) << "the first repeated page ends it";
  EXPECT_EQ(out.text(), "Listing files from Pinata\n");

  // A fixed answer of a full page, whatever is asked, ends the same way.
  std::string rows;
  // Builds 1000 rows, Qm0 to Qm999, all named "f". The service returns this same full body for
  // every request.
  for (int i = 0; i < 1000; ++i) {
    rows += std::string(i ? "," : "") + R"({"ipfs_pin_hash":"Qm)" + std::to_string(i) +
            R"(","date_pinned":"2024-01-01T00:00:00Z","metadata":{"name":"f"}})";
  }
  service.set_pin_list_body(R"({"rows":[)" + rows + "]}");
  EXPECT_EQ(list().text, "Failed to list Pinata files: the page at pageOffset 1000 holds only rows of earlier pages");
}

TEST_F(PinList, APageWithOneNewRowPagesOnAndARepeatedPageEnds) {
  // Pins added while the list is read shift rows of one page onto the next: a page that brings
  // even one new row goes on; the same page again ends the listing.
  const auto row = [](int i) {
    return json{{"ipfs_pin_hash", "Qm" + std::to_string(i)},
                {"date_pinned", "2024-01-01T00:00:00Z"},
                {"metadata", {{"name", "f" + std::to_string(i)}}}};
  };
  json first = json::array();
  json shifted = json::array();
  for (int i = 0; i < 1000; ++i) first.push_back(row(i));
  for (int i = 1; i <= 1000; ++i) shifted.push_back(row(i));
  // A Fault with status 200 and a body serves that page as a normal answer. Queued faults are used
  // one per request, in order.
  const auto page = [](const json& rows) { return Fault{200, json{{"rows", rows}}.dump()}; };
  service.fail_next(Endpoint::pin_list, page(first));
  service.fail_next(Endpoint::pin_list, page(shifted));
  service.fail_next(Endpoint::pin_list, page(shifted));
  const auto reply = list();
  EXPECT_TRUE(reply.is_error);
  // The second page holds rows 1 to 1000, and row 1000 is new, so paging goes on. The third page
  // repeats it, so the listing ends with an error naming offset 2000.
  EXPECT_EQ(reply.text, "Failed to list Pinata files: the page at pageOffset 2000 holds only rows of earlier pages");
  EXPECT_EQ(targets().size(), 3u);
}

// With a limit of 2000 rows, exactly 2000 pins are listed and one more fails. Every case makes
// three requests, at offsets 0, 1000 and 2000, because only the third page shows whether rows lie
// beyond 2000.
TEST_F(PinList, ListsExactlyTheMostRowsItTakesAndGivesUpOnlyPastThem) {
  struct Case {
    int pins;
    std::optional<std::string> error;
  };
  const Case cases[] = {
      {2000, std::nullopt},
      {2001, "Failed to list Pinata files: the list goes on past 2000 rows"},
      {2500, "Failed to list Pinata files: the list goes on past 2000 rows"},
  };
  // added carries across the cases, so pins accumulate: 2000 at first, then 1 more, then 499 more.
  int added = 0;
  for (const auto& c : cases) {
    for (; added < c.pins; ++added) service.add_pin("p" + std::to_string(added), "2024-01-01T00:00:00Z");
    const std::size_t before = targets().size();
    CapturedStdout out;
    // Calls list_pinata_files directly so that custom bounds can be passed; the default bounds are
    // checked below.
    auto listed = list_pinata_files(backend.state(), service.endpoints(), PinListBounds{2000});
    // Requests are counted as a difference from before, because targets() keeps accumulating
    // across the cases.
    EXPECT_EQ(targets().size() - before, 3u) << c.pins << ": the page after the last full one tells";
    if (c.error) {
      ASSERT_FALSE(listed.ok()) << c.pins;
      EXPECT_EQ(listed.error(), *c.error);
    } else {
      ASSERT_TRUE(listed.ok()) << c.pins << ": " << listed.error();
      EXPECT_EQ(listed.value().size(), 2000u);
      EXPECT_EQ(out.text(), "Listing files from Pinata\nParsed 2000 files from Pinata\n");
    }
  }

  // The default bounds are far beyond any real account's pins.
  EXPECT_EQ(kMostPinListRows, 1000000u);
  // kMostPinListBytes is 2 << 30, that is, 2 GiB.
  EXPECT_EQ(kMostPinListBytes, std::uint64_t{2} << 30);
}

TEST_F(PinList, GivesUpOnceThePagesTogetherPassTheMostBytesItTakes) {
  for (int i = 0; i < 2500; ++i) service.add_pin("p" + std::to_string(i), "2024-01-01T00:00:00Z");
  // Fetches each page on its own with fetch_pin_list to measure its body size. The byte bound is
  // compared with the sum of these page sizes.
  const auto page_bytes = [this](std::uint64_t offset) {
    auto page = fetch_pin_list(service.endpoints(), service.token(), offset);
    EXPECT_TRUE(page.ok());
    return static_cast<std::uint64_t>(page.ok() ? page.value().size() : 0);
  };
  const std::uint64_t all_pages = page_bytes(0) + page_bytes(1000) + page_bytes(2000);

  // A limit equal to the exact total succeeds, so the byte bound is inclusive.
  auto whole = list_pinata_files(backend.state(), service.endpoints(), PinListBounds{kMostPinListRows, all_pages});
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole.value().size(), 2500u) << "a list of exactly the most bytes is listed";

  const std::size_t before = targets().size();
  CapturedStdout out;
  const PinListBounds one_byte_less{kMostPinListRows, all_pages - 1};
  // With one byte less, the third page pushes the total over the limit. The failure therefore
  // comes after all three requests and before any "Parsed" line is printed.
  auto listed = list_pinata_files(backend.state(), service.endpoints(), one_byte_less);
  ASSERT_FALSE(listed.ok());
  EXPECT_EQ(listed.error(),
            "Failed to list Pinata files: the list goes on past " + std::to_string(all_pages - 1) + " bytes");
  EXPECT_EQ(targets().size() - before, 3u);
  EXPECT_EQ(out.text(), "Listing files from Pinata\n");
}

TEST_F(PinList, AFailingLaterPageFailsTheWholeListing) {
  for (int i = 0; i < 1500; ++i) service.add_pin("p" + std::to_string(i), "2024-01-01T00:00:00Z");
  // A default Fault leaves the answer unchanged; it only takes the queue position of the first
  // page.
  service.fail_next(Endpoint::pin_list, Fault{});  // the first page answers normally
  service.fail_next(Endpoint::pin_list, Fault{503, "try later"});
  const auto reply = list();
  EXPECT_TRUE(reply.is_error);
  // The 503 on the second page fails the listing, and the 500 rows already read from the first
  // page are not returned.
  EXPECT_EQ(reply.text, "Failed to fetch from Pinata: try later");
}

TEST_F(PinList, AnswersTheRequestsErrorTexts) {
  struct Case {
    Fault fault;
    std::string error;
  };
  Fault cut;
  // cut_short ends the connection before the body is complete. The transport's own error text is
  // passed through without the Pinata prefix.
  cut.cut_short = true;
  const Case cases[] = {
      {Fault{401, testing::kInvalidCredentialsBody},
       std::string("Failed to fetch from Pinata: ") + testing::kInvalidCredentialsBody},
      {Fault{500, ""}, "Failed to fetch from Pinata: "},
      {cut, "transfer closed with 16 bytes remaining to read"},
  };
  for (const auto& c : cases) {
    service.fail_next(Endpoint::pin_list, c.fault);
    const auto reply = list();
    EXPECT_TRUE(reply.is_error);
    EXPECT_EQ(reply.text, c.error);
  }
}

// Without a token the command fails before any request is sent. An argument it does not use, such
// as "ignored", causes no error.
TEST(PinListWithoutToken, FailsWithoutSendingARequest) {
  FakePinningService service;
  CommandRunner backend(service.endpoints());
  CapturedStdout out;
  const auto reply = backend.run("list_pinata_files", {{"ignored", 1}});
  EXPECT_TRUE(reply.is_error);
  EXPECT_EQ(reply.text, "JWT not set");
  EXPECT_EQ(out.text(), "Listing files from Pinata\n");
  EXPECT_TRUE(service.requests().empty());
}

// Over HTTPS the fake answers newest first. newer.txt at 00:00:00.5-01:00 is 01:00:00 UTC on
// 2023-07-08, which is 1688778000 once the fraction is dropped.
TEST(PinListOverHttps, ListsWhatWasUploaded) {
  FakePinningService service(Transport::https);
  service.add_pin("older.txt", "2023-07-07T17:33:19.774Z");
  service.add_pin("newer.txt", "2023-07-08T00:00:00.5-01:00");
  CommandRunner backend(service.endpoints());
  ASSERT_FALSE(backend.run("set_jwt", {{"jwt", service.token()}}).is_error);
  const auto reply = backend.run("list_pinata_files");
  ASSERT_FALSE(reply.is_error) << reply.text;
  EXPECT_EQ(reply.text, R"([{"name":"newer.txt","cid":"QmFakePin00000002","modified":1688778000},)"
                        R"({"name":"older.txt","cid":"QmFakePin00000001","modified":1688751199}])");
}

}  // namespace
}  // namespace orvessa
