#pragma once
// The operating system's random source (getrandom(2)).
#include <cstdint>
#include <span>

#include "core/result.h"

namespace orvessa {

// Fills the whole buffer or fails with "Random source failed: " + the operating system's error text.
Status fill_random(std::span<std::uint8_t> buffer);

// The form in which code that draws random bytes takes its source, so a test can hand in a failing one.
using RandomFill = Status (*)(std::span<std::uint8_t>);

}  // namespace orvessa
