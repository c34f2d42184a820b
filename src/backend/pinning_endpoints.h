#pragma once
// Where the pinning service lives. The product uses the hosts fixed at build time; tests hand the
// commands a local fake service instead.
#include <string>

namespace orvessa {

struct PinningEndpoints {
  std::string api_base;      // e.g. "https://api.pinata.cloud", no trailing "/"
  std::string gateway_base;  // e.g. "https://gateway.pinata.cloud"
  std::string ca_bundle;     // empty: the system's trust store; tests name their own authority
  // While bytes are due (the request being sent, an answer's body arriving), a transfer that
  // moves no byte for this long, or less than a byte a second over a stretch this long, fails;
  // tests shorten it.
  long stall_timeout_seconds = 60;
  // Once the whole request is sent, the service may take this long before its answer's head
  // comes (it may still be storing an upload); tests shorten it.
  long answer_timeout_seconds = 600;
};

PinningEndpoints built_in_pinning_endpoints();

}  // namespace orvessa
