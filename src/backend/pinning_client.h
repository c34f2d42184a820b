#pragma once
// The three requests to the pinning service and its public gateway, on libcurl. Each request
// makes its own client (a new easy handle) and drops it at its end; nothing is shared between
// calls. TLS is verified against the system's trust store (or PinningEndpoints::ca_bundle).
// The bearer token goes to the API host only, never to the gateway, and is never printed.
//
// Error texts: a request that cannot be sent, or a status outside 200..299, fails with the
// request's prefix followed by curl's error text or by the response body as text (empty when it
// cannot be read). A success body that cannot be read to its end fails with curl's text alone.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "backend/app_state.h"
#include "backend/large_buffer.h"
#include "backend/pinning_endpoints.h"
#include "core/result.h"

namespace orvessa {

inline constexpr std::string_view kUploadErrorPrefix = "Failed to upload to Pinata: ";
inline constexpr std::string_view kPinListErrorPrefix = "Failed to fetch from Pinata: ";
inline constexpr std::string_view kGatewayErrorPrefix = "Failed to download from Pinata gateway: ";

inline constexpr std::uint64_t kPinListPageLimit = 1000;

// The multipart form of one upload: "pinataMetadata" (text), then "file" (file_name,
// "application/octet-stream", blob). The blob is read straight from the caller's buffer, which
// must stay alive and unchanged for the call.
struct UploadForm {
  std::string metadata;
  std::string file_name;
  std::span<const std::uint8_t> blob;
};

// POST /pinning/pinFileToIPFS. Success gives nothing; the answer's body is not looked at.
Status upload_blob(const PinningEndpoints& endpoints, const std::string& token, const UploadForm& form);

// GET /data/pinList?status=pinned&pageLimit=1000, with "&pageOffset=N" after the first page.
// Gives the body as text.
Result<std::string> fetch_pin_list(const PinningEndpoints& endpoints, const std::string& token,
                                   std::uint64_t page_offset);

// GET /ipfs/<cid> on the gateway, without authorization. Gives the body as bytes; the buffer is
// sized from Content-Length when the gateway sends one, so the blob is held once.
Result<LargeBuffer> fetch_blob(const PinningEndpoints& endpoints, const std::string& cid);

}  // namespace orvessa
