#pragma once
// The records that cross the command bridge, their compact JSON forms (fields in table order)
// and the reading of a PinataFile that the page passes back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace orvessa {

// One entry of a listed folder.
struct FileEntry {
  std::string name;
  std::string path;
  bool is_file = false;
  std::uint64_t modified = 0;  // whole seconds since 1970-01-01 UTC
  std::uint64_t size = 0;      // bytes, as the entry's status gives them
  std::string version;         // changes with any write, rename over or time put back
};

// A local file as a folder listing showed it, handed back with a download so that a file saved
// since can be told: its FileEntry's `modified` and `size`, and its `version` where given (a save
// that keeps the size within the same second, or puts the time back, shows only there).
struct ListedFile {
  std::uint64_t modified = 0;
  std::uint64_t size = 0;
  std::optional<std::string> version;
};

// One pinned file.
struct PinataFile {
  std::string name;
  std::string cid;
  std::uint64_t modified = 0;  // time of pinning, whole seconds since 1970-01-01 UTC

  friend bool operator==(const PinataFile&, const PinataFile&) = default;
};

nlohmann::ordered_json to_json(const FileEntry& entry);
nlohmann::ordered_json to_json(const PinataFile& file);

// Compact JSON arrays, e.g. [{"name":"a","path":"/d/a","is_file":true,"modified":5,"size":3}].
std::string to_json_text(const std::vector<FileEntry>& entries);
std::string to_json_text(const std::vector<PinataFile>& files);

// Reads a PinataFile from an object (keys name, cid, modified; others ignored) or an array of
// exactly those three values. Errors are the bare reader texts ("missing field `cid`",
// "invalid type: integer `5`, expected a string", ...); the argument reader wraps them.
Result<PinataFile> read_pinata_file(const nlohmann::json& value);

// Reads a ListedFile from an object with the keys modified and size, and version if present
// (others ignored, so a whole FileEntry serves). Errors as read_pinata_file's.
Result<ListedFile> read_listed_file(const nlohmann::json& value);

}  // namespace orvessa
