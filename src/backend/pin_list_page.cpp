#include "backend/pin_list_page.h"

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "backend/rfc3339.h"

namespace orvessa {
namespace {

using nlohmann::json;

// The largest whole number that the page's numbers carry exactly (2^53 - 1); a `modified` beyond
// it could not come back unchanged in a download call.
constexpr std::uint64_t kLargestExactPageNumber = (std::uint64_t{1} << 53) - 1;

std::optional<std::uint64_t> decimal_number(const std::string& text) {
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    if (value > kLargestExactPageNumber) return std::nullopt;
  }
  return value;
}

// FNV-1a over tagged, length-prefixed pieces, so that no two sequences of pieces run together.
class RowDigest {
 public:
  void add(char tag, const void* bytes = nullptr, std::size_t length = 0) {
    mix(&tag, 1);
    if (bytes == nullptr) return;
    const std::uint64_t size = length;
    mix(&size, sizeof size);
    mix(bytes, length);
  }
  std::uint64_t value() const { return value_; }

 private:
  void mix(const void* bytes, std::size_t length) {
    const auto* byte = static_cast<const unsigned char*>(bytes);
    for (std::size_t i = 0; i < length; ++i) value_ = (value_ ^ byte[i]) * 0x100000001b3u;
  }
  std::uint64_t value_ = 0xcbf29ce484222325u;
};

// What a row says of its file, as far as it has been read.
// A row that is no object never has its metadata set, so it is never a named row.
struct RowFields {
  bool metadata_is_object = false;
  bool keyvalues_is_object = false;
  std::optional<std::string> name, date, cid;
  std::optional<std::uint64_t> mtime;
};

// The places of a page whose values are read: the answer's "rows", a row, a row's member, its
// metadata's member and its keyvalues' member. Every other value is only digested and counted.
enum class Place { elsewhere, rows, row, row_member, metadata_member, keyvalues_member };

// A SAX handler over one page. Containers deeper than the fields are only counted, so its memory
// does not grow with the page's nesting.
class PageReader {
 public:
  explicit PageReader(std::uint64_t most_rows) : most_rows_(most_rows) {}

  bool null() { return scalar('n'); }
  bool boolean(bool value) { return scalar(value ? 't' : 'f'); }
  bool number_integer(json::number_integer_t value) {
    const auto whole = value < 0 ? std::nullopt : std::optional(static_cast<std::uint64_t>(value));
    return scalar('i', &value, sizeof value, nullptr, whole);
  }
  bool number_unsigned(json::number_unsigned_t value) { return scalar('u', &value, sizeof value, nullptr, value); }
  bool number_float(json::number_float_t, const json::string_t& text) { return scalar('d', text.data(), text.size()); }
  bool string(json::string_t& text) { return scalar('s', text.data(), text.size(), &text); }
  bool binary(json::binary_t& bytes) { return scalar('b', bytes.data(), bytes.size()); }

  bool start_object(std::size_t) { return open(true); }
  bool start_array(std::size_t) { return open(false); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& key) {
    if (in_row()) digest_.add('k', key.data(), key.size());
    const Place place = place_of_members();
    if (depth_ <= kKeptDepth) frames_[depth_ - 1].key = key;
    // A key met again replaces what its first value said.
    if (place == Place::rows && key == "rows") {
      page_ = PinListPage{};
      row_failure_.reset();
    } else if (place == Place::row_member) {
      if (key == "metadata") {
        row_.metadata_is_object = false;
        row_.keyvalues_is_object = false;
        row_.name.reset();
        row_.mtime.reset();
      } else if (key == "date_pinned") {
        row_.date.reset();
      } else if (key == "ipfs_pin_hash") {
        row_.cid.reset();
      }
    } else if (place == Place::metadata_member) {
      if (key == "name") row_.name.reset();
      if (key == "keyvalues") {
        row_.keyvalues_is_object = false;
        row_.mtime.reset();
      }
    } else if (place == Place::keyvalues_member && key == "mtime") {
      row_.mtime.reset();
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    parse_error_ = error.what();
    return false;
  }

  Result<PinListPage> finish() {
    if (parse_error_) return fail("Failed to parse Pinata response: " + *parse_error_);
    if (row_failure_) return fail(*row_failure_);
    return std::move(page_);
  }

 private:
  static constexpr std::size_t kKeptDepth = 5;  // the keyvalues object's members are the deepest read
  struct Frame {
    bool is_object = false;
    std::string key;  // the member being read, in an object
  };

  // Where the members of the innermost open container belong (for keys), or where a value that
  // comes now goes.
  Place place_of_members() const {
    if (depth_ == 0 || depth_ > kKeptDepth || !frames_[depth_ - 1].is_object) {
      return depth_ == 2 && rows_open() ? Place::row : Place::elsewhere;
    }
    if (depth_ == 1) return Place::rows;
    if (depth_ == 3 && rows_open()) return Place::row_member;
    if (depth_ == 4 && rows_open() && frames_[2].key == "metadata" && row_.metadata_is_object) {
      return Place::metadata_member;
    }
    if (depth_ == 5 && rows_open() && frames_[2].key == "metadata" && frames_[3].key == "keyvalues" &&
        row_.keyvalues_is_object) {
      return Place::keyvalues_member;
    }
    return Place::elsewhere;
  }
  Place place_of_value() const {
    const Place place = place_of_members();
    if (place == Place::rows) return frames_[0].key == "rows" ? Place::rows : Place::elsewhere;
    return place;
  }
  bool rows_open() const {
    return depth_ >= 2 && frames_[0].is_object && frames_[0].key == "rows" && !frames_[1].is_object;
  }
  bool in_row() const { return depth_ >= 3 && rows_open(); }

  // A value that is no container; `text` for strings, `whole` for whole numbers not below 0.
  bool scalar(char tag, const void* bytes = nullptr, std::size_t length = 0, const std::string* text = nullptr,
              std::optional<std::uint64_t> whole = std::nullopt) {
    const Place place = place_of_value();
    if (place == Place::row) {
      if (!begin_row()) return false;
      digest_.add(tag, bytes, length);
      end_row();
      return true;
    }
    if (in_row()) digest_.add(tag, bytes, length);
    if (place == Place::row_member && text != nullptr) {
      if (frames_[2].key == "date_pinned") row_.date = *text;
      if (frames_[2].key == "ipfs_pin_hash") row_.cid = *text;
    } else if (place == Place::metadata_member && text != nullptr && frames_[3].key == "name") {
      row_.name = *text;
    } else if (place == Place::keyvalues_member && frames_[4].key == "mtime") {
      if (text != nullptr) row_.mtime = decimal_number(*text);
      if (whole && *whole <= kLargestExactPageNumber) row_.mtime = whole;
    }
    return true;
  }

  bool open(bool is_object) {
    const Place place = place_of_value();
    if (place == Place::row && !begin_row()) return false;
    if (in_row() || place == Place::row) digest_.add(is_object ? '{' : '[');
    if (place == Place::rows && !is_object) page_.has_rows = true;
    if (place == Place::row_member && is_object && frames_[2].key == "metadata") row_.metadata_is_object = true;
    if (place == Place::metadata_member && is_object && frames_[3].key == "keyvalues") row_.keyvalues_is_object = true;
    if (depth_ < kKeptDepth) frames_[depth_] = Frame{is_object, {}};
    ++depth_;
    return true;
  }

  bool close() {
    if (in_row()) digest_.add('}');
    --depth_;
    if (depth_ == 2 && rows_open()) end_row();
    return true;
  }

  bool begin_row() {
    if (++page_.row_count > most_rows_) {
      page_.over_row_limit = true;
      return false;  // the rest is not read: the caller refuses the list
    }
    row_ = RowFields{};
    digest_ = RowDigest{};
    return true;
  }

  void end_row() {
    page_.row_digests.push_back(digest_.value());
    if (row_failure_ || !row_.metadata_is_object || !row_.name) return;
    if (!row_.date) {
      row_failure_ = "Missing date_pinned";
      return;
    }
    auto seconds = parse_rfc3339_seconds(*row_.date);
    if (!seconds) {
      row_failure_ = "Failed to parse date: " + seconds.error();
      return;
    }
    if (!row_.cid) {
      row_failure_ = "Missing ipfs_pin_hash";
      return;
    }
    // The time the upload recorded is the file's own; a pin without one (made by another program
    // or an older version) is dated by its pinning, and a pinning before 1970 counts as 0.
    const std::uint64_t pinned = seconds.value() < 0 ? 0 : static_cast<std::uint64_t>(seconds.value());
    page_.files.push_back(PinataFile{std::move(*row_.name), std::move(*row_.cid), row_.mtime.value_or(pinned)});
  }

  std::uint64_t most_rows_;
  std::size_t depth_ = 0;
  std::array<Frame, kKeptDepth> frames_;
  PinListPage page_;
  RowFields row_;
  RowDigest digest_;
  std::optional<std::string> row_failure_;
  std::optional<std::string> parse_error_;
};

}  // namespace

Result<PinListPage> read_pin_list_page(std::string_view body, std::uint64_t most_rows) {
  PageReader reader(most_rows);
  json::sax_parse(body.begin(), body.end(), &reader);
  return reader.finish();
}

}  // namespace orvessa
