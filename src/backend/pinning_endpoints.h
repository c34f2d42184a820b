#pragma once
// Where the pinning service lives. The product uses the hosts fixed at build time; tests hand the
// commands a local fake service instead.
#include <string>

namespace orvessa {

struct PinningEndpoints {
  std::string api_base;      // e.g. "https://api.pinata.cloud", no trailing "/"
  std::string gateway_base;  // e.g. "https://gateway.pinata.cloud"
  std::string ca_bundle;     // empty: the system's trust store; tests name their own authority
  // A transfer that moves no byte for this long fails; tests shorten it.
  long stall_timeout_seconds = 60;
};

PinningEndpoints built_in_pinning_endpoints();

}  // namespace orvessa
