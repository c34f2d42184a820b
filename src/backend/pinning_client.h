#pragma once
// The three requests to the pinning service and its public gateway, on libcurl. Each request
// makes its own client (a new easy handle) and drops it at its end; nothing is shared between
// calls. TLS is verified against the system's trust store (or PinningEndpoints::ca_bundle).
// The bearer token goes to the API host only, never to the gateway, and is never printed.
//
// Error texts: a request that cannot be sent, or a status outside 200..299, fails with the
// request's prefix followed by curl's error text or by the response body as text (empty when it
// cannot be read). A success body that cannot be read to its end fails with curl's text alone.
#include <cstddef>
#include <cstdint>
#include <optional>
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

// The blob of a streamed upload. Its size is announced before its first byte is sent, so a
// source that cannot give exactly that many bytes must refuse rather than end early or late.
class BlobSource {
 public:
  virtual ~BlobSource() = default;
  virtual std::uint64_t size() const = 0;
  // Fills `out` with the next bytes (at most out.size()) and gives their count, 0 only after the
  // last byte. None when the blob cannot be given as announced: the upload is then abandoned,
  // nothing is pinned, and the call fails with failure_text() alone.
  virtual std::optional<std::size_t> read(std::span<std::uint8_t> out) = 0;
  virtual std::string failure_text() const = 0;
};

// Where a streamed download's success body goes, as it arrives.
class BlobSink {
 public:
  virtual ~BlobSink() = default;
  // Takes the next bytes. False ends the transfer, and the call fails with failure_text() alone.
  virtual bool take(std::span<const std::uint8_t> bytes) = 0;
  virtual std::string failure_text() const = 0;
};

// The multipart form of one upload: "pinataMetadata" (text), then "file" (file_name,
// "application/octet-stream", blob). The blob is read straight from the caller's buffer, which
// must stay alive and unchanged for the call.
struct UploadForm {
  std::string metadata;
  std::string file_name;
  std::span<const std::uint8_t> blob;
};

// An error body is shown up to this many bytes, then cut with kCutBodyMark.
inline constexpr std::size_t kErrorBodyLimit = 64 * 1024;
inline constexpr std::string_view kCutBodyMark = " [... cut after 65536 bytes]";
// A pin-list page is never near this; a longer answer is refused rather than held.
inline constexpr std::size_t kPinListBodyLimit = std::size_t{64} << 20;

// Every request fails with its prefix and "Operation too slow. Less than 1 bytes/sec transferred
// the last <n> seconds" when no byte moves for n = `endpoints.stall_timeout_seconds` while bytes
// are due, and with its prefix and "No answer within <n> seconds after the whole request was sent"
// when, the request sent whole, no answer's head comes for n = `endpoints.answer_timeout_seconds`.
// An error body longer than kErrorBodyLimit is cut.

// POST /pinning/pinFileToIPFS. Success gives nothing; the transfer ends with the success answer's
// head and no byte of its body is read, so a success answer whose body breaks off, or never ends,
// still succeeds at once.
Status upload_blob(const PinningEndpoints& endpoints, const std::string& token, const UploadForm& form);
// The same with the blob given by a source as the bytes are sent.
Status upload_blob(const PinningEndpoints& endpoints, const std::string& token, const std::string& metadata,
                   const std::string& file_name, BlobSource& blob);

// GET /data/pinList?status=pinned&pageLimit=1000, with "&pageOffset=N" after the first page.
// Gives the body as text.
Result<std::string> fetch_pin_list(const PinningEndpoints& endpoints, const std::string& token,
                                   std::uint64_t page_offset);

// GET /ipfs/<cid> on the gateway, without authorization, the cid appended unchanged. The success
// body goes to `sink` as it arrives.
Status fetch_blob(const PinningEndpoints& endpoints, const std::string& cid, BlobSink& sink);
// The same with the body gathered whole (sized from Content-Length when the gateway sends one).
Result<LargeBuffer> fetch_blob(const PinningEndpoints& endpoints, const std::string& cid);

}  // namespace orvessa
