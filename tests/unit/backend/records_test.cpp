/*
 * Checks how records become JSON and how JSON becomes records. to_json_text writes FileEntry and
 * PinataFile lists as compact arrays with fields in declaration order. read_pinata_file and
 * read_listed_file return a result that holds either the record or an error text, and every
 * failure case compares that text exactly. PinataFile reading runs as one parameterized test over
 * ReadCase rows, split into three instantiations: objects, arrays, and other JSON kinds.
 */
#include "backend/records.h"

#include <gtest/gtest.h>

namespace orvessa {
namespace {

// UINT64_MAX in both number fields must print as the full integer 18446744073709551615, not in
// float notation, and an empty version still writes "version":"".
TEST(RecordJson, FileEntriesAreCompactInFieldOrder) {
  const std::vector<FileEntry> entries = {
      {"a.txt", "/d/a.txt", true, 1700000000, 12, "2049:12:12:1700000000.5:1700000000.5"},
      {"sub", "/d/sub", false, 0, 4096, "v"},
      {"max", "/d/max", true, UINT64_MAX, UINT64_MAX, ""},
  };
  EXPECT_EQ(to_json_text(entries),
            R"([{"name":"a.txt","path":"/d/a.txt","is_file":true,"modified":1700000000,"size":12,)"
            R"("version":"2049:12:12:1700000000.5:1700000000.5"},)"
            R"({"name":"sub","path":"/d/sub","is_file":false,"modified":0,"size":4096,"version":"v"},)"
            R"({"name":"max","path":"/d/max","is_file":true,"modified":18446744073709551615,)"
            R"("size":18446744073709551615,"version":""}])");
  // An empty list writes the two characters [] and nothing more.
  EXPECT_EQ(to_json_text(std::vector<FileEntry>{}), "[]");
}

TEST(RecordJson, PinataFilesEscapeOnlyWhatJsonRequires) {
  // The name mixes a quote, a backslash, a newline, the control byte 0x01, a two-byte UTF-8
  // sequence, a slash and 0x7F.
  const std::vector<PinataFile> files = {{"say \"hi\"\\\n\x01 caf\xC3\xA9/\x7F", "bafy", 5}};
  EXPECT_EQ(to_json_text(files),
            "[{\"name\":\"say \\\"hi\\\"\\\\\\n\\u0001 caf\xC3\xA9/\x7F\",\"cid\":\"bafy\",\"modified\":5}]");
}

TEST(RecordJson, WrittenPinataFileReadsBackUnchanged) {
  const PinataFile file{"n\"ame", "cid\\", 1688751199};
  // A full round trip through to_json, dump, parse and read_pinata_file must give a record equal
  // to the first; the quote in the name and the backslash in the cid test the escaping both ways.
  EXPECT_EQ(read_pinata_file(nlohmann::json::parse(to_json(file).dump())).value(), file);
}

// One table row: the JSON text to parse and the exact error the reader must give, or nullptr when
// reading must succeed.
struct ReadCase {
  const char* json;
  const char* error;  // nullptr: reads as {"a.txt", "Qm1", 7}
};

class PinataFileReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PinataFileReading, ReadsOrFailsWithTheReaderText) {
  const auto& c = GetParam();
  // nlohmann::json::parse throws on malformed text, so every row must be well-formed JSON; only
  // the reader's own errors are tested.
  const auto read = read_pinata_file(nlohmann::json::parse(c.json));
  if (c.error == nullptr) {
    // ASSERT ends the row on failure, so value() is never read from a failed result.
    ASSERT_TRUE(read.ok()) << c.json << ": " << read.error();
    EXPECT_EQ(read.value(), (PinataFile{"a.txt", "Qm1", 7}));
  } else {
    ASSERT_FALSE(read.ok()) << c.json;
    EXPECT_EQ(read.error(), c.error) << c.json;
  }
}

// Field order does not matter and unknown keys are ignored. Missing fields are reported in the
// order name, cid, modified, as {} shows. modified must be a non-negative JSON integer: 7.0 and
// 1e3 are refused as floating point, 1e3 being shown as 1000.0, and 2^64 overflows the integer
// form, parses as a float and is shown as 1.8446744073709552e19.
INSTANTIATE_TEST_SUITE_P(
    Objects, PinataFileReading,
    ::testing::Values(
        ReadCase{R"({"name":"a.txt","cid":"Qm1","modified":7})", nullptr},
        ReadCase{R"({"modified":7,"extra":[1],"cid":"Qm1","name":"a.txt","zzz":null})", nullptr},
        ReadCase{R"({"name":"a.txt","cid":"Qm1"})", "missing field `modified`"},
        ReadCase{R"({"modified":7})", "missing field `name`"},
        ReadCase{R"({"name":"a.txt","modified":7})", "missing field `cid`"}, ReadCase{R"({})", "missing field `name`"},
        ReadCase{R"({"name":"a.txt","cid":"Qm1","modified":-1})", "invalid value: integer `-1`, expected u64"},
        ReadCase{R"({"name":"a.txt","cid":"Qm1","modified":1.5})", "invalid type: floating point `1.5`, expected u64"},
        ReadCase{R"({"name":"a.txt","cid":"Qm1","modified":7.0})", "invalid type: floating point `7.0`, expected u64"},
        ReadCase{R"({"name":"a.txt","cid":"Qm1","modified":1e3})",
                 "invalid type: floating point `1000.0`, expected u64"},
        ReadCase{R"({"name":"a.txt","cid":"Qm1","modified":18446744073709551616})",
                 "invalid type: floating point `1.8446744073709552e19`, expected u64"},
        ReadCase{R"({"name":"a.txt","cid":"Qm1","modified":"7"})", R"(invalid type: string "7", expected u64)"},
        ReadCase{R"({"name":"a.txt","cid":"Qm1","modified":null})", "invalid type: null, expected u64"},
        // "cid" sorts before "name", so it is met first.
        ReadCase{R"({"name":5,"cid":7,"modified":7})", "invalid type: integer `7`, expected a string"},
        ReadCase{R"({"name":5,"cid":"Qm1","modified":7})", "invalid type: integer `5`, expected a string"},
        ReadCase{R"({"name":true})", "invalid type: boolean `true`, expected a string"},
        // A wrong kind ends the reading before missing fields are looked for.
        ReadCase{R"({"modified":-3})", "invalid value: integer `-3`, expected u64"},
        ReadCase{R"({"name":{},"cid":"Qm1","modified":7})", "invalid type: map, expected a string"}));

// The array form is positional: name, cid, modified. Too few elements gives "invalid length n,
// expected struct PinataFile with 3 elements". Too many gives "expected fewer elements in array",
// but only when the first three elements are valid, since a bad third element is reported first.
INSTANTIATE_TEST_SUITE_P(
    Arrays, PinataFileReading,
    ::testing::Values(ReadCase{R"(["a.txt","Qm1",7])", nullptr},
                      ReadCase{R"([])", "invalid length 0, expected struct PinataFile with 3 elements"},
                      ReadCase{R"(["a.txt"])", "invalid length 1, expected struct PinataFile with 3 elements"},
                      ReadCase{R"(["a.txt","Qm1"])", "invalid length 2, expected struct PinataFile with 3 elements"},
                      ReadCase{R"(["a.txt","Qm1",7,"more"])", "invalid length 4, expected fewer elements in array"},
                      ReadCase{R"(["a.txt","Qm1",7,1,2])", "invalid length 5, expected fewer elements in array"},
                      ReadCase{R"([5,"Qm1",7])", "invalid type: integer `5`, expected a string"},
                      ReadCase{R"(["a.txt",[],7])", "invalid type: sequence, expected a string"},
                      ReadCase{R"(["a.txt","Qm1",-7])", "invalid value: integer `-7`, expected u64"},
                      ReadCase{R"(["a.txt","Qm1",0.5,"more"])", "invalid type: floating point `0.5`, expected u64"},
                      // Each element is checked before the length is: a bad first element wins over a short array.
                      ReadCase{R"([null])", "invalid type: null, expected a string"}));

// Any other top-level JSON kind is refused, and the error names that kind.
INSTANTIATE_TEST_SUITE_P(
    OtherValues, PinataFileReading,
    ::testing::Values(ReadCase{"null", "invalid type: null, expected struct PinataFile"},
                      ReadCase{R"("a.txt")", R"(invalid type: string "a.txt", expected struct PinataFile)"},
                      ReadCase{"12", "invalid type: integer `12`, expected struct PinataFile"},
                      ReadCase{"false", "invalid type: boolean `false`, expected struct PinataFile"}));

// read_listed_file needs only modified and size. version is optional and becomes std::nullopt when
// absent. name, path and is_file need not be present, and unlike PinataFile the array form is
// refused.
TEST(RecordJson, ListedFileReadsTimeSizeAndVersionFromAWholeFileEntry) {
  const auto whole = read_listed_file(nlohmann::json::parse(
      R"({"name":"a","path":"/d/a","is_file":true,"modified":1700000000,"size":18446744073709551615,"version":"v1"})"));
  ASSERT_TRUE(whole.ok()) << whole.error();
  EXPECT_EQ(whole.value().modified, 1700000000u);
  EXPECT_EQ(whole.value().size, UINT64_MAX);
  EXPECT_EQ(whole.value().version, "v1");
  const auto without = read_listed_file(nlohmann::json::parse(R"({"modified":1,"size":2})"));
  ASSERT_TRUE(without.ok()) << without.error();
  EXPECT_EQ(without.value().version, std::nullopt);
  // Each pair is the input and the exact error text expected for it.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"modified":1,"size":2,"version":7})", "invalid type: integer `7`, expected a string"},
      {R"({"modified":1})", "missing field `size`"},
      {R"({"size":1})", "missing field `modified`"},
      {R"({"modified":1,"size":-2})", "invalid value: integer `-2`, expected u64"},
      {R"([1,2])", "invalid type: sequence, expected struct ListedFile"},
  };
  for (const auto& [json, error] : refused) {
    const auto read = read_listed_file(nlohmann::json::parse(json));
    ASSERT_FALSE(read.ok()) << json;
    EXPECT_EQ(read.error(), error) << json;
  }
}

}  // namespace
}  // namespace orvessa
