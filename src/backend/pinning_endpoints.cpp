/*
 * Builds the product's endpoints from the API and gateway hosts fixed at build time, with an empty
 * CA bundle so the system's trust store is used.
 */
#include "backend/pinning_endpoints.h"

namespace orvessa {

PinningEndpoints built_in_pinning_endpoints() { return PinningEndpoints{ORVESSA_API_HOST, ORVESSA_GATEWAY_HOST, ""}; }

}  // namespace orvessa
