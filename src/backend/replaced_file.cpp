#include "backend/replaced_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include <sys/xattr.h>

namespace orvessa {
namespace {

constexpr char kAccessAcl[] = "system.posix_acl_access";

// Reads a list or a value whose size may change between asking for it and reading it.
template <class Read>
bool read_sized(std::vector<char>& into, Read read) {
  for (int attempt = 0; attempt < 4; ++attempt) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return false;
    into.resize(static_cast<std::size_t>(size));
    const ssize_t got = read(into.data(), into.size());
    if (got >= 0) {
      into.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) return false;
  }
  return false;
}

// Copies every extended attribute of the file at `from` onto `fd`; false when one could not be.
bool carry_extended_attributes(int fd, const std::string& from) {
  std::vector<char> names;
  if (!read_sized(names, [&](char* list, std::size_t size) { return ::llistxattr(from.c_str(), list, size); })) {
    // A file system without extended attributes has nothing to carry.
    return errno == ENOTSUP;
  }
  bool carried = true;
  bool had_access_acl = false;
  std::vector<char> value;
  for (std::size_t at = 0; at < names.size();) {
    const char* name = names.data() + at;
    at += std::strlen(name) + 1;
    if (std::string_view(name) == kAccessAcl) had_access_acl = true;
    if (!read_sized(value, [&](char* data, std::size_t size) { return ::lgetxattr(from.c_str(), name, data, size); })) {
      if (errno != ENODATA) carried = false;  // removed meanwhile: nothing to carry
      continue;
    }
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) != 0) carried = false;
  }
  if (!had_access_acl && ::fremovexattr(fd, kAccessAcl) != 0 && errno != ENODATA && errno != ENOTSUP) carried = false;
  return carried;
}

}  // namespace

int take_over_attributes(int fd, const std::string& replaced_path, const struct stat& replaced) {
  struct stat current {};
  if (::fstat(fd, &current) != 0) return errno;
  if (current.st_uid != replaced.st_uid || current.st_gid != replaced.st_gid) {
    if (::fchown(fd, replaced.st_uid, replaced.st_gid) != 0) ::fchown(fd, static_cast<uid_t>(-1), replaced.st_gid);
  }
  // The permission bits come after the owner, since a change of owner clears the set-id bits, and
  // before the access ACL, which sets the group bits to its mask.
  if (::fchmod(fd, replaced.st_mode & 07777) != 0) return errno;
  if (!carry_extended_attributes(fd, replaced_path)) {
    if (::fchmod(fd, replaced.st_mode & 0700) != 0) return errno;
  }
  return 0;
}

}  // namespace orvessa
