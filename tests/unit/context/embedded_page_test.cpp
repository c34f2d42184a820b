// The embedded page: exact lookup, fresh decompression on every lookup, the script's hash source,
// and entries that are the built page folder's files, stored compressed.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "context/asset_table.h"
#include "context/brotli_decompress.h"

namespace orvessa {
namespace {

namespace fs = std::filesystem;

// Sizes the buffer from the file size, then reads it whole; a short read is a non-fatal failure
// and still returns the buffer.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::vector<std::uint8_t> bytes(fs::file_size(path));
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) << path;
  return bytes;
}

std::string text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Builds a content-security-policy hash source: the SHA-256 digest in base64, wrapped as
// 'sha256-…'. The 32-byte digest encodes to 44 characters, which fit the 64-character buffer; it
// is then trimmed to the length EVP_EncodeBlock reports.
std::string sha256_hash_source(const std::vector<std::uint8_t>& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
  std::string base64(64, '\0');
  base64.resize(static_cast<std::size_t>(
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(base64.data()), digest, static_cast<int>(length))));
  return "'sha256-" + base64 + "'";
}

// The built page folder's files by key, as the page build left them.
std::vector<std::pair<std::string, fs::path>> dist_files() {
  std::vector<std::pair<std::string, fs::path>> files;
  // Keys are paths relative to the ORVESSA_DIST_DIR folder, with forward slashes and a leading
  // slash. They are sorted so they line up with the table's key order.
  for (const auto& item : fs::recursive_directory_iterator(ORVESSA_DIST_DIR)) {
    if (item.is_regular_file()) {
      files.emplace_back("/" + fs::relative(item.path(), ORVESSA_DIST_DIR).generic_string(), item.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The window size that a Brotli stream's header announces (its first 1, 4 or 7 bits, lowest bit
// first), in bits; 0 for a header that no standard stream has.
int brotli_window_bits(std::span<const std::uint8_t> stream) {
  if (stream.empty()) return 0;
  const unsigned bits = stream[0];
  if ((bits & 1u) == 0) return 16;
  if (const unsigned larger = (bits >> 1) & 7u; larger != 0) return 17 + static_cast<int>(larger);
  const unsigned smaller = (bits >> 4) & 7u;
  if (smaller == 0) return 17;
  return smaller == 1 ? 0 : 8 + static_cast<int>(smaller);  // 1: the large-window extension
}

// Returns the first key under "/assets/" ending in ".js"; a table without one fails the test and
// yields an empty key.
std::string script_key(const AssetTable& table) {
  for (const auto& [key, bytes] : table.entries()) {
    if (key.starts_with("/assets/") && key.ends_with(".js")) return std::string(key);
  }
  ADD_FAILURE() << "no script in the table";
  return {};
}

TEST(AssetTable, ServesThePageDocument) {
  const AssetTable table = embedded_asset_table();
  const auto page = table.get("/index.html");
  ASSERT_TRUE(page.has_value());
  EXPECT_TRUE(text(*page).starts_with("<!doctype html>"));
  EXPECT_EQ(*page, read_file(fs::path(ORVESSA_DIST_DIR) / "index.html"));
  // The document names the script and the stylesheet that the table holds.
  for (const auto& [key, bytes] : table.entries()) {
    if (key.starts_with("/assets/")) {
      EXPECT_NE(text(*page).find(std::string(key)), std::string::npos) << key;
    }
  }
}

TEST(AssetTable, EntriesAreTheBuiltFilesStoredCompressed) {
  const AssetTable table = embedded_asset_table();
  const auto entries = table.entries();
  const auto files = dist_files();
  ASSERT_EQ(entries.size(), 5u);
  ASSERT_EQ(entries.size(), files.size());

  std::set<std::string_view> keys;
  std::size_t scripts = 0, styles = 0, images = 0;
  // Entries and files are compared by position, so both must be in the same sorted key order.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& [key, stored] = entries[i];
    keys.insert(key);
    EXPECT_EQ(key, files[i].first) << "table order is key order";
    const auto plain = read_file(files[i].second);
    const auto decompressed = brotli_decompress(stored);
    ASSERT_TRUE(decompressed.has_value()) << key;
    EXPECT_EQ(*decompressed, plain) << key;
    EXPECT_EQ(table.get(key), plain) << key;
    scripts += key.ends_with(".js");
    styles += key.ends_with(".css");
    // Images are ".svg" keys at the top level, with no slash after the first character.
    images += key.ends_with(".svg") && key.find('/', 1) == std::string_view::npos;
    // The stored bytes are referenced where they lie, not copied per call.
    EXPECT_EQ(table.entries()[i].second.data(), stored.data()) << key;
  }
  EXPECT_EQ(keys.size(), entries.size());
  EXPECT_EQ(scripts, 1u);
  EXPECT_EQ(styles, 1u);
  EXPECT_EQ(images, 2u);

  const auto script = table.find(script_key(table));
  ASSERT_TRUE(script.has_value());
  const auto script_bytes = table.get(entries[*script].first);
  ASSERT_TRUE(script_bytes.has_value());
  // The stored stream must be smaller than the script it decompresses to.
  EXPECT_LT(entries[*script].second.size(), script_bytes->size()) << "stored compressed";
  // The page's whole script, library included, stays small.
  EXPECT_LE(script_bytes->size(), 40u * 1024u);
}

TEST(AssetTable, EveryStoredStreamAnnouncesA22BitWindow) {
  // The header reader against streams of known windows, so that its reading is not taken on trust.
  const std::pair<std::vector<std::uint8_t>, int> headers[] = {{{0x00}, 16}, {{0x03}, 18}, {{0x0b}, 22}, {{0x0f}, 24},
                                                               {{0x01}, 17}, {{0x21}, 10}, {{0x71}, 15}, {{0x11}, 0}};
  // Checks the reader on headers of known window sizes before trusting it on the table's streams.
  for (const auto& [header, window] : headers) EXPECT_EQ(brotli_window_bits(header), window) << int{header[0]};

  const AssetTable table = embedded_asset_table();
  ASSERT_FALSE(table.entries().empty());
  for (const auto& [key, stored] : table.entries()) EXPECT_EQ(brotli_window_bits(stored), 22) << key;
}

TEST(AssetTable, ScriptDigestIsTheServedScriptsHashSource) {
  const AssetTable table = embedded_asset_table();
  const auto script = table.get(script_key(table));
  ASSERT_TRUE(script.has_value());
  const std::vector<std::string> expected{sha256_hash_source(*script)};
  // The 53 characters are the 44 base64 characters plus "'sha256-" and the closing quote.
  EXPECT_EQ(expected[0].size(), 53u);
  // The same single hash comes back for every path, including unknown ones, the root and the empty
  // path.
  for (const std::string_view path : {"/index.html", "/", "/assets/other.js", "", "/shell-logo.svg"}) {
    EXPECT_EQ(table.csp_hashes(path), expected) << path;
  }
}

TEST(AssetTable, OnlyAnExactKeyFindsAnEntry) {
  const AssetTable table = embedded_asset_table();
  ASSERT_TRUE(table.get("/index.html").has_value());
  const std::string script = script_key(table);
  // The length is given explicitly so the embedded NUL stays in the key; a plain C-string would
  // stop before it.
  const std::string with_nul("/index.html\0", 12);
  const std::string misses[] = {
      "index.html",
      "/INDEX.html",
      "/Index.html",
      "/assets",
      "/",
      "",
      "/index.htm",
      "/index.html/",
      "//index.html",
      "/index.html ",
      with_nul,
      script.substr(1),
      script + "x",
      script.substr(0, script.size() - 1),
  };
  for (const auto& key : misses) {
    EXPECT_FALSE(table.find(key).has_value()) << '"' << key << '"';
    EXPECT_FALSE(table.get(key).has_value()) << '"' << key << '"';
  }
}

TEST(AssetTable, EveryLookupDecompressesIntoAFreshBuffer) {
  AssetTable table = embedded_asset_table();
  table.set_up();
  auto first = table.get("/index.html");
  auto second = table.get("/index.html");
  ASSERT_TRUE(first && second);
  // Two lookups return distinct buffers, so overwriting one cannot change what later lookups
  // serve, before or after release().
  EXPECT_NE(first->data(), second->data());
  const auto original = *second;
  std::fill(first->begin(), first->end(), std::uint8_t{'x'});
  EXPECT_EQ(table.get("/index.html"), original) << "a caller's change does not reach the table";
  table.release();
  EXPECT_EQ(table.get("/index.html"), original) << "release leaves the table serving";
}

}  // namespace
}  // namespace orvessa
