#include "backend/kept_key_marker.h"

#include <cstdlib>
#include <ctime>
#include <span>
#include <string>
#include <system_error>
#include <utility>

#include "backend/atomic_file.h"

namespace orvessa {
namespace {

constexpr char kMarkerName[] = "encryption-key-kept";
constexpr std::string_view kMarkerText =
    "This installation keeps its encryption key in the system's credential store.\n";

}  // namespace

std::optional<std::filesystem::path> kept_key_marker_path(std::string_view application_identifier) {
  std::filesystem::path state;
  if (const char* given = std::getenv("XDG_STATE_HOME"); given != nullptr && given[0] == '/') {
    state = given;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
    state = std::filesystem::path(home) / ".local" / "state";
  } else {
    return std::nullopt;
  }
  return state / application_identifier / kMarkerName;
}

bool MarkedKeyKeeper::marked() const {
  std::error_code ignored;
  return marker_ && std::filesystem::exists(*marker_, ignored);
}

Status MarkedKeyKeeper::mark() const {
  if (!marker_) return fail("no state folder to note it in: neither XDG_STATE_HOME nor HOME is set");
  std::error_code error;
  std::filesystem::create_directories(marker_->parent_path(), error);
  if (error) return fail(marker_->parent_path().string() + ": " + error.message());
  auto writer = AtomicFileWriter::create(marker_->string());
  if (!writer) return writer.failure();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(kMarkerText.data());
  if (auto written = writer.value().write(std::span(bytes, kMarkerText.size())); !written) return written;
  return writer.value().commit(std::time(nullptr));
}

KeptKeyLookup MarkedKeyKeeper::look_up() {
  KeptKeyLookup lookup = store_.look_up();
  if (lookup.answer == KeptKeyAnswer::no_store && marked()) {
    lookup.answer = KeptKeyAnswer::not_running;
  } else if (lookup.answer == KeptKeyAnswer::found && !marked()) {
    (void)mark();  // kept by a run that wrote no marker; a failure here is retried by the next look-up
  }
  return lookup;
}

KeepOutcome MarkedKeyKeeper::keep(const Bytes& key) {
  // Noted before the store is asked: a key kept unnoted would be lost to a later start that finds
  // no keyring running, and a failed keeping must leave the store as it was.
  const bool noted_before = marked();
  if (!noted_before) {
    if (auto noted = mark(); !noted) return KeepOutcome{KeepAnswer::unnoted, noted.error()};
  }
  KeepOutcome keeping = store_.keep(key);
  // A store that said no keeps nothing; one that did not answer may still keep the key later,
  // so its note stays.
  if (keeping.answer == KeepAnswer::refused && !noted_before) {
    std::error_code ignored;
    std::filesystem::remove(*marker_, ignored);
  }
  return keeping;
}

}  // namespace orvessa
