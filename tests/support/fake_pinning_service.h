#pragma once
// A stand-in for the pinning service and its public gateway on 127.0.0.1, over HTTP or HTTPS
// (with a certificate authority made at test time). It speaks the three endpoints the backend
// uses, checks the bearer token, keeps blobs in memory by content identifier, answers the pin list
// in a chosen order with pageLimit/pageOffset, records what it was sent, and fails on demand.
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/pinning_endpoints.h"

namespace orvessa::testing {

enum class Transport { http, https };
enum class PinOrder { newest_first, oldest_first };
enum class Endpoint { upload, pin_list, gateway };

inline constexpr const char* kInvalidCredentialsBody =
    R"({"error":{"reason":"INVALID_CREDENTIALS","details":"Invalid/expired credentials"}})";

// One answer that departs from the normal one, used once.
struct Fault {
  std::optional<int> status;  // answer this status with `body` instead of the normal answer
  std::string body;
  std::string content_type = "application/json";
  bool cut_short = false;              // announce 16 bytes more than are sent, then drop the connection
  bool chunked = false;                // send the answer in chunks, without a Content-Length
  std::chrono::milliseconds delay{0};  // wait this long before answering
  // Stop after this many bytes of the answer's body (of an upload: of the request's body) and
  // hold the connection, sending or reading nothing more, until release_waits (a download's
  // answer then goes on with the rest).
  std::optional<std::size_t> stall_after = std::nullopt;
  bool endless = false;  // a success answer whose chunked body never ends (upload: once pinned)
  std::optional<std::string> location = std::nullopt;  // with `status`: the answer's Location header (a redirect)
  // Send the answer's body (an error body, a page of the list, a blob) a byte at a time, each this
  // long after the last.
  std::chrono::milliseconds trickle{0};
};

struct RecordedRequest {
  Endpoint endpoint;
  std::string method;
  std::string target;                        // path and query as sent
  std::optional<std::string> authorization;  // the Authorization header, when one came
};

struct FormPart {
  std::string name;
  std::string filename;  // form-decoded (%22, %0D, %0A back to the characters)
  bool has_filename = false;
  std::string content_type;
  std::size_t size = 0;
  std::string content;  // kept for parts up to 64 KiB
};

struct StoredPin {
  std::string cid;
  std::optional<std::string> name;  // the metadata name; none for a pin without one
  std::string date_pinned;
  std::shared_ptr<const std::string> blob;
  std::optional<std::string> keyvalues;  // the metadata's "keyvalues" object as JSON text, when it had one
};

// Ports of the two hosts; 0 takes an ephemeral one. Fixed ports serve a program built against
// fixed addresses (the end-to-end tests' orvessa-test).
struct ServicePorts {
  int api = 0;
  int gateway = 0;
};

class FakePinningService {
 public:
  explicit FakePinningService(Transport transport = Transport::http, std::string token = "test-token",
                              ServicePorts ports = {});
  ~FakePinningService();
  FakePinningService(const FakePinningService&) = delete;
  FakePinningService& operator=(const FakePinningService&) = delete;

  // Bases of both hosts; for HTTPS ca_bundle names the test authority.
  PinningEndpoints endpoints() const;
  const std::string& token() const;

  void set_order(PinOrder order);
  // Adds a pin as if uploaded earlier; gives its content identifier.
  std::string add_pin(std::optional<std::string> name, std::string date_pinned, std::string blob = {},
                      std::optional<std::string> keyvalues = std::nullopt);
  // Answers every pin-list request with this body (status 200) instead of the stored pins.
  void set_pin_list_body(std::string body);
  // Answers every pin-list page from the first row on, whatever pageOffset asks (a faulty service).
  void set_ignore_page_offset(bool ignore);
  // The next request to `endpoint` meets this fault; faults queue up in order.
  void fail_next(Endpoint endpoint, Fault fault);

  // Ends every fault delay now and any later one at once.
  void release_waits();
  // Makes later fault delays wait again; those released before stay released.
  void rearm_waits();
  // How many stall_after faults have reached their stall so far.
  std::size_t stalls() const;

  std::vector<StoredPin> pins() const;  // in the order of pinning
  std::optional<std::string> blob(const std::string& cid) const;
  std::vector<RecordedRequest> requests() const;
  std::vector<std::vector<FormPart>> uploads() const;  // the parts of each upload, in order

  // The service's own form of a time of pinning, e.g. "2023-07-07T17:33:19.774Z".
  static std::string format_date_pinned(std::chrono::system_clock::time_point when);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace orvessa::testing
