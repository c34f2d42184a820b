#include "backend/temporary_name.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include <sys/file.h>

#include "backend/random_source.h"

namespace orvessa {
namespace {

constexpr std::string_view kMarker = ".orvessa-";
constexpr std::size_t kRandomLetters = 12;
constexpr std::string_view kLetters = "0123456789abcdefghijklmnopqrstuv";

std::string random_letters() {
  std::uint8_t bytes[kRandomLetters] = {};
  if (!fill_random(bytes)) {
    // Without the random source a name still differs per process and per moment; a clash is
    // caught by the exclusive create and tried again.
    std::uint64_t seed = static_cast<std::uint64_t>(::getpid()) ^ static_cast<std::uint64_t>(::clock());
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(seed++ * 7);
  }
  std::string letters;
  for (const auto byte : bytes) letters.push_back(kLetters[byte & 31u]);
  return letters;
}

// The longest prefix of `text` of at most `limit` bytes that does not end inside a UTF-8 sequence.
std::string_view cut_at_character(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  // Continuation bytes (10xxxxxx) belong to the character before them.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0u) == 0x80u) --cut;
  return text.substr(0, cut);
}

}  // namespace

std::string temporary_name_for(std::string_view name) {
  const std::size_t room = NAME_MAX - 1 - kMarker.size() - kRandomLetters;
  std::string temporary = ".";
  temporary.append(cut_at_character(name, room));
  temporary.append(kMarker);
  temporary.append(random_letters());
  return temporary;
}

bool is_temporary_name(std::string_view name) {
  const std::size_t least = 1 + 1 + kMarker.size() + kRandomLetters;
  if (name.size() < least || name.front() != '.') return false;
  const auto letters = name.substr(name.size() - kRandomLetters);
  const auto marker = name.substr(name.size() - kRandomLetters - kMarker.size(), kMarker.size());
  return marker == kMarker &&
         std::all_of(letters.begin(), letters.end(), [](char c) { return kLetters.find(c) != std::string_view::npos; });
}

bool is_abandoned_temporary(int folder_fd, std::string_view name, const struct stat& status, std::time_t now) {
  if (!S_ISREG(status.st_mode) || !is_temporary_name(name)) return false;
  const std::time_t changed = std::max(status.st_ctim.tv_sec, status.st_mtim.tv_sec);
  if (now - changed <= kAbandonedAfterSeconds) return false;
  // A download holds its named temporary file locked for as long as it runs, however slowly the
  // bytes come; a lock left by a program that ended is gone with it.
  const std::string path(name);
  const int fd = ::openat(folder_fd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat opened {};
  const bool same = ::fstat(fd, &opened) == 0 && opened.st_dev == status.st_dev && opened.st_ino == status.st_ino;
  const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || (errno != EWOULDBLOCK && errno != EINTR);
  ::close(fd);
  return same && unlocked;
}

}  // namespace orvessa
