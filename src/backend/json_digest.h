#pragma once
// A hash of a JSON value's whole content, for telling values apart without keeping them.
#include <cstddef>

#include <nlohmann/json.hpp>

namespace orvessa {

// Equal values give equal digests; the value is walked with a stack of its own rather than by
// recursion, so a value nested as deep as the parser takes it cannot exhaust the thread's stack.
// Texts count as their bytes, whether they are valid UTF-8 or not.
std::size_t json_digest(const nlohmann::json& value);

}  // namespace orvessa
