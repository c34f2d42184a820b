/*
 * Makes a uniquely named folder under the temporary directory with mkdtemp, writes files into it
 * on request and deletes the whole tree on destruction. Two free helpers read a file whole and
 * list a folder's entry names in sorted order.
 */
#include "support/temp_folder.h"

#include <stdlib.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace orvessa::testing {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvessa-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  // Owner access to the folder itself is restored before removal. The error_code overloads swallow
  // failures, so the destructor does not throw.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempFolder::write(std::string_view relative, std::string_view contents) const {
  auto target = path_ / relative;
  // Creates any missing intermediate folders of a nested relative path such as inner/x.
  std::filesystem::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + target.string());
  return target;
}

std::string read_whole_file(const std::filesystem::path& path) {
  // Read in blocks: istreambuf_iterator trips -Wnull-dereference in optimised builds.
  std::ifstream in(path, std::ios::binary);
  std::string contents;
  char block[65536];
  // The loop still runs for a final short block: read reports failure at end of file, but gcount
  // still gives the bytes it got.
  while (in.read(block, sizeof block) || in.gcount() > 0) {
    contents.append(block, static_cast<std::size_t>(in.gcount()));
  }
  return contents;
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace orvessa::testing
