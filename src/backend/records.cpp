/*
 * Converts the bridge records to ordered JSON and reads PinataFile and ListedFile back from parsed
 * JSON. The writers build nlohmann::ordered_json, so fields keep the order they are set in. The
 * readers check each known member's type as it is met and stop at the first problem, using the
 * small text builders here so every error has one form.
 */
#include "backend/records.h"

#include <optional>
#include <string_view>

#include "backend/json_text.h"

namespace orvessa {
namespace {

// Wraps the shared type-mismatch text, so every reader words it the same way.
Failure invalid_type(const nlohmann::json& found, std::string_view expected) {
  return fail(invalid_type_text(found, expected));
}

// E.g. (2, "struct PinataFile with 3 elements") gives "invalid length 2, expected struct
// PinataFile with 3 elements".
Failure invalid_length(std::size_t length, std::string_view expected) {
  return fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

Result<std::string> read_text_field(const nlohmann::json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

// Takes unsigned numbers as they are and signed ones only when not negative. A negative value
// fails as "invalid value: ..., expected u64". A float, string or any other type fails as invalid
// type.
Result<std::uint64_t> read_u64_field(const nlohmann::json& value) {
  if (value.is_number_unsigned()) return value.get<std::uint64_t>();
  if (value.is_number_integer()) {
    const auto signed_value = value.get<std::int64_t>();
    if (signed_value < 0) return fail("invalid value: " + describe_json_value(value) + ", expected u64");
    return static_cast<std::uint64_t>(signed_value);
  }
  return invalid_type(value, "u64");
}

Failure missing_field(std::string_view name) { return fail("missing field `" + std::string(name) + "`"); }

// Unknown keys are skipped. A known field of the wrong type fails at once, before any missing
// field is reported. Missing fields are then reported in the order name, cid, modified.
Result<PinataFile> read_from_object(const nlohmann::json& object) {
  std::optional<std::string> name;
  std::optional<std::string> cid;
  std::optional<std::uint64_t> modified;
  // The members come sorted by key, so a wrong "cid" is met before a wrong "name".
  for (const auto& [key, value] : object.items()) {
    if (key == "name") {
      auto text = read_text_field(value);
      if (!text) return text.failure();
      name = std::move(text).value();
    } else if (key == "cid") {
      auto text = read_text_field(value);
      if (!text) return text.failure();
      cid = std::move(text).value();
    } else if (key == "modified") {
      auto number = read_u64_field(value);
      if (!number) return number.failure();
      modified = number.value();
    }
  }
  if (!name) return missing_field("name");
  if (!cid) return missing_field("cid");
  if (!modified) return missing_field("modified");
  return PinataFile{std::move(*name), std::move(*cid), *modified};
}

// Each element is type-checked before the length is tested further, so ["a", 5] fails on the cid's
// type rather than on length. A short array reports its actual length, e.g. ["a","b"] gives length
// 2. A long one fails only after all three elements have read cleanly.
Result<PinataFile> read_from_array(const nlohmann::json& array) {
  const auto too_short = [](std::size_t length) { return invalid_length(length, "struct PinataFile with 3 elements"); };
  PinataFile file;
  if (array.empty()) return too_short(0);
  auto name = read_text_field(array[0]);
  if (!name) return name.failure();
  file.name = std::move(name).value();
  if (array.size() == 1) return too_short(1);
  auto cid = read_text_field(array[1]);
  if (!cid) return cid.failure();
  file.cid = std::move(cid).value();
  if (array.size() == 2) return too_short(2);
  auto modified = read_u64_field(array[2]);
  if (!modified) return modified.failure();
  file.modified = modified.value();
  if (array.size() > 3) {
    return invalid_length(array.size(), "fewer elements in array");
  }
  return file;
}

// A missing version stays empty rather than failing, but a version that is present and not a
// string fails.
Result<ListedFile> read_listed_from_object(const nlohmann::json& object) {
  std::optional<std::uint64_t> modified;
  std::optional<std::uint64_t> size;
  std::optional<std::string> version;
  for (const auto& [key, value] : object.items()) {
    if (key == "version") {
      auto text = read_text_field(value);
      if (!text) return text.failure();
      version = std::move(text).value();
      continue;
    }
    // Keys such as name, path or is_file are ignored here, which lets a whole FileEntry be passed
    // in.
    if (key != "modified" && key != "size") continue;
    auto number = read_u64_field(value);
    if (!number) return number.failure();
    (key == "modified" ? modified : size) = number.value();
  }
  if (!modified) return missing_field("modified");
  if (!size) return missing_field("size");
  return ListedFile{*modified, *size, std::move(version)};
}

// Each record goes through its to_json overload, so every element keeps that overload's field
// order in the compact text.
template <class Record>
std::string list_text(const std::vector<Record>& records) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& record : records) array.push_back(to_json(record));
  return compact_json_text(array);
}

}  // namespace

// All six fields are always written, the version even when it is empty.
nlohmann::ordered_json to_json(const FileEntry& entry) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["name"] = entry.name;
  object["path"] = entry.path;
  object["is_file"] = entry.is_file;
  object["modified"] = entry.modified;
  object["size"] = entry.size;
  object["version"] = entry.version;
  return object;
}

nlohmann::ordered_json to_json(const PinataFile& file) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  object["name"] = file.name;
  object["cid"] = file.cid;
  object["modified"] = file.modified;
  return object;
}

std::string to_json_text(const std::vector<FileEntry>& entries) { return list_text(entries); }
std::string to_json_text(const std::vector<PinataFile>& files) { return list_text(files); }

// Anything other than an object or an array, e.g. a string or null, fails as invalid type
// expecting struct PinataFile.
Result<PinataFile> read_pinata_file(const nlohmann::json& value) {
  if (value.is_object()) return read_from_object(value);
  if (value.is_array()) return read_from_array(value);
  return invalid_type(value, "struct PinataFile");
}

// Unlike PinataFile, a ListedFile has no array form.
Result<ListedFile> read_listed_file(const nlohmann::json& value) {
  if (value.is_object()) return read_listed_from_object(value);
  return invalid_type(value, "struct ListedFile");
}

}  // namespace orvessa
