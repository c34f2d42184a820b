#pragma once
// Semantic versions (MAJOR.MINOR.PATCH with optional pre-release and build parts) and their parse.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace orvessa {

struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;  // empty: none
  std::string build;        // empty: none

  bool operator==(const SemanticVersion&) const = default;
};

// Strict form of semver.org 2.0.0: numbers without leading zeros, dot-separated identifiers of
// [0-9A-Za-z-] after "-" and "+", numeric pre-release identifiers without leading zeros.
Result<SemanticVersion> parse_semantic_version(std::string_view text);

std::string to_string(const SemanticVersion& version);

}  // namespace orvessa
