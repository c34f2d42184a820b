/*
 * Runs two local HTTP or HTTPS servers, one for the upload and pin-list API and one for the
 * gateway, each listening on its own thread, and sends each matched request to a handler that
 * works on one shared State. Each handler first records the request and takes the next queued
 * Fault for its endpoint. It may then wait, answer with the fault's status, check the bearer
 * token, and finally build the normal answer from pins kept in memory. The body helpers turn a
 * chosen answer into a plain, cut-short, chunked, stalling, trickling or endless transfer. All
 * shared State is guarded by one mutex, and the destructor releases waits before stopping the
 * hosts so that held handlers return and the server threads can be joined.
 */
#include "support/fake_pinning_service.h"

#include <httplib.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/test_certificates.h"

#if defined(__SANITIZE_THREAD__)
// Debian ships cpp-httplib compiled without ThreadSanitizer: its synchronisation is invisible to
// the sanitizer, so the memcpy/memcmp it calls would be reported as races between its own threads.
// OpenSSL is uninstrumented too: a socket read inside it on a server thread is otherwise paired
// with a later close of the same descriptor number, reused by a test's own file, as a race.
// Our code stays fully checked.
extern "C" const char* __tsan_default_suppressions() {
  return "called_from_lib:libcpp-httplib.so\ncalled_from_lib:libcrypto.so.3\n";
}
#endif

namespace orvessa::testing {

using nlohmann::json;

// One host: a server of its own on an ephemeral port, with the thread that runs it.
struct Host {
  // Held by pointer so an SSLServer can take the place of a plain Server behind the same
  // interface.
  std::unique_ptr<httplib::Server> server;
  // Set by start_host to the bound port; start_host throws rather than keep a port that is zero or
  // negative.
  int port = 0;
  std::thread runner;
};

// The handler lambdas reach this through a raw pointer, so it must outlive both servers; the
// destructor stops and joins them before state_ is released.
struct FakePinningService::State {
  Transport transport = Transport::http;
  std::string token;
  Host api;
  Host gateway;
  std::unique_ptr<TestCertificates> certificates;

  mutable std::mutex lock;
  std::condition_variable release_signal;
  // Once set, every later wait returns at once, until rearm_waits clears it.
  bool waits_released = false;                   // guarded by lock
  // Counts calls to release_waits, so that a wait already in progress ends on a release even if
  // rearm_waits has cleared waits_released since then.
  std::size_t releases = 0;                      // guarded by lock
  PinOrder order = PinOrder::newest_first;       // guarded by lock
  std::vector<StoredPin> pins;                   // guarded by lock
  std::optional<std::string> pin_list_body;      // guarded by lock
  bool ignore_page_offset = false;               // guarded by lock
  // One queue per endpoint; record pops from its front, so faults are used once, in the order
  // fail_next added them.
  std::map<Endpoint, std::deque<Fault>> faults;  // guarded by lock
  std::vector<RecordedRequest> requests;         // guarded by lock
  std::vector<std::vector<FormPart>> uploads;    // guarded by lock
  // Shared by uploads and add_pin, so content identifiers never repeat across the two; 7 gives
  // "QmFakePin00000007".
  std::size_t next_cid = 1;                      // guarded by lock
  // Counts stalls that have begun, including any still held.
  std::size_t stalls = 0;                        // guarded by lock

  // Every request is logged, faulted or not. operator[] creates an empty queue for an endpoint
  // that never had faults, which then yields no fault.
  std::optional<Fault> record(Endpoint endpoint, const httplib::Request& request) {
    RecordedRequest entry{endpoint, request.method, request.target, std::nullopt};
    // Only a header that was actually sent is kept, so a missing one is told apart from an empty
    // one.
    if (request.has_header("Authorization")) entry.authorization = request.get_header_value("Authorization");
    std::lock_guard<std::mutex> hold(lock);
    requests.push_back(std::move(entry));
    auto& queue = faults[endpoint];
    if (queue.empty()) return std::nullopt;
    Fault fault = std::move(queue.front());
    queue.pop_front();
    return fault;
  }

  // Waits out a fault's delay; a service being torn down cuts the wait short.
  void wait(std::chrono::milliseconds delay) {
    // A zero delay, which is a Fault's default, takes no lock and never blocks.
    if (delay.count() <= 0) return;
    std::unique_lock<std::mutex> hold(lock);
    const std::size_t released_before = releases;
    // Returns on timeout too, so a delay that is never released still ends after its own length.
    release_signal.wait_for(hold, delay, [&] { return waits_released || releases != released_before; });
  }

  // Holds a stalled transfer until the waits are released.
  void stall() {
    {
      std::lock_guard<std::mutex> hold(lock);
      ++stalls;
    }
    // The five-minute bound keeps a stall that is never released from holding a server thread
    // forever.
    wait(std::chrono::minutes(5));
  }

  bool authorized(const httplib::Request& request) const {
    // A missing header reads as an empty string, which never matches "Bearer " plus a token.
    return request.get_header_value("Authorization") == "Bearer " + token;
  }
};

namespace {

// Upload parts larger than this keep only their size in FormPart; the file itself still becomes
// the pin's blob.
constexpr std::size_t kKeptPartSize = 64 * 1024;
// Caps each single write of a fixed-length body at 4 MiB.
constexpr std::size_t kChunk = 4 * 1024 * 1024;
constexpr std::size_t kMissingTail = 16;

// Sends `body`; a cut-short answer announces kMissingTail bytes more and drops the connection.
void send_body(httplib::Response& response, int status, std::shared_ptr<const std::string> body,
               const std::string& content_type, bool cut_short, bool chunked = false) {
  response.status = status;
  if (chunked) {
    // The chunked path ignores cut_short: without a Content-Length there is nothing to fall short
    // of.
    response.set_chunked_content_provider(content_type, [body](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= body->size()) {
        sink.done();
        return true;
      }
      // Small uneven chunks, so the receiver grows its buffer many times.
      return sink.write(body->data() + offset, std::min<std::size_t>(7000, body->size() - offset));
    });
    return;
  }
  const std::size_t announced = body->size() + (cut_short ? kMissingTail : 0);
  // An empty body goes out as plain empty content, so no provider is set up for zero bytes.
  if (announced == 0) {
    response.set_content("", content_type);
    return;
  }
  // For example, a 100-byte body that is cut short announces 116 bytes. The provider writes the
  // 100, then refuses at offset 100, which drops the connection.
  response.set_content_provider(announced, content_type,
                                [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  if (offset >= body->size()) return false;  // the announced tail never comes
                                  const std::size_t count = std::min({length, kChunk, body->size() - offset});
                                  return sink.write(body->data() + offset, count);
                                });
}

// A body that stops after `stall_after` bytes and holds the connection until the waits are
// released, then sends the rest (to a receiver that may have given up by then).
void send_stalling_body(FakePinningService::State& state, httplib::Response& response, int status,
                        std::shared_ptr<const std::string> body, const std::string& content_type,
                        std::size_t stall_after) {
  response.status = status;
  const std::size_t sent = std::min(stall_after, body->size());
  // Shared so that the flag lives on across the provider's calls, since the lambda holds a copy of
  // this pointer.
  auto stalled = std::make_shared<bool>(false);
  response.set_content_provider(
      body->size(), content_type,
      [&state, body, sent, stalled](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // For example, a 10-byte body with stall_after 4: the first call writes bytes 0 to 3, the
        // next call at offset 4 stalls, then writes the remaining 6.
        if (offset >= sent && !*stalled) {
          state.stall();
          *stalled = true;
        }
        // Before the stall, writes stop at the stall point; after it, the limit is the whole body.
        const std::size_t end = *stalled ? body->size() : sent;
        return sink.write(body->data() + offset, std::min({length, kChunk, end - offset}));
      });
}

// A body sent a byte at a time, `interval` apart; a service being torn down sends the rest at once.
void send_trickling_body(FakePinningService::State& state, httplib::Response& response, int status,
                         std::shared_ptr<const std::string> body, const std::string& content_type,
                         std::chrono::milliseconds interval) {
  response.status = status;
  response.set_content_provider(body->size(), content_type,
                                [&state, body, interval](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                  state.wait(interval);
                                  return sink.write(body->data() + offset, 1);
                                });
}

// A success answer whose chunked body never ends: the same 64 KiB again and again.
void send_endless_body(httplib::Response& response) {
  response.status = 200;
  auto piece = std::make_shared<const std::string>(64 * 1024, 'e');
  // The provider never calls sink.done(), so the transfer ends only when a write fails or the
  // receiver closes.
  response.set_chunked_content_provider("application/octet-stream", [piece](std::size_t, httplib::DataSink& sink) {
    return sink.write(piece->data(), piece->size());
  });
}

void answer(FakePinningService::State& state, httplib::Response& response, const std::optional<Fault>& fault,
            int status, std::string body, const std::string& content_type) {
  // These flags apply whether or not the fault also replaces the status.
  const bool cut = fault && fault->cut_short;
  const bool chunked = fault && fault->chunked;
  // Location is set even when the fault has no status, in which case it rides on the normal
  // answer.
  if (fault && fault->location) response.set_header("Location", *fault->location);
  // A fault with a status replaces the status, body and content type together; callers then pass 0
  // and empty values.
  const bool fault_answers = fault && fault->status;
  auto sent = std::make_shared<const std::string>(fault_answers ? fault->body : std::move(body));
  const std::string& type = fault_answers ? fault->content_type : content_type;
  if (fault_answers) status = *fault->status;
  // Trickling takes precedence over cut_short and chunked, but an empty body is sent at once.
  if (fault && fault->trickle.count() > 0 && !sent->empty()) {
    return send_trickling_body(state, response, status, sent, type, fault->trickle);
  }
  send_body(response, status, sent, type, cut, chunked);
}

// Decodes only these three escapes. Each replacement shrinks the text, and the search resumes just
// past the inserted character, so "%2522" becomes "%22" and is not decoded a second time.
std::string form_decoded(std::string text) {
  const std::pair<const char*, char> escapes[] = {{"%22", '"'}, {"%0D", '\r'}, {"%0A", '\n'}};
  for (const auto& [escape, character] : escapes) {
    for (std::size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at + 1)) {
      text.replace(at, 3, 1, character);
    }
  }
  return text;
}

json row_of(const StoredPin& pin) {
  // keyvalues holds JSON text written by handle_upload or add_pin; a pin without it lists a null
  // keyvalues.
  json metadata = {{"keyvalues", pin.keyvalues ? json::parse(*pin.keyvalues) : json(nullptr)}};
  if (pin.name) metadata["name"] = *pin.name;
  // A pin without a blob reports size 0.
  return {{"id", "pin-" + pin.cid}, {"ipfs_pin_hash", pin.cid},       {"size", pin.blob ? pin.blob->size() : 0},
          {"user_id", "fake-user"}, {"date_pinned", pin.date_pinned}, {"date_unpinned", nullptr},
          {"metadata", metadata},   {"regions", json::array()},       {"mime_type", "application/octet-stream"},
          {"number_of_files", 1}};
}

// A value that is missing or that stoull cannot parse falls back to the given default.
std::uint64_t number_param(const httplib::Request& request, const char* key, std::uint64_t fallback) {
  if (!request.has_param(key)) return fallback;
  try {
    return std::stoull(request.get_param_value(key));
  } catch (...) {
    return fallback;
  }
}

void handle_upload(FakePinningService::State& state, const httplib::Request& request, httplib::Response& response,
                   const httplib::ContentReader& reader) {
  auto fault = state.record(Endpoint::upload, request);
  std::vector<FormPart> parts;
  std::vector<std::string> contents;
  // Used only to reserve room for the file part, so a large upload does not regrow its buffer many
  // times.
  const std::size_t announced = request.get_header_value<std::size_t>("Content-Length");
  std::size_t received = 0;
  bool stalled = false;
  bool whole = true;
  if (request.is_multipart_form_data()) {
    // The header callback opens a new part and the data callback appends to the newest one, so
    // parts and contents stay index-aligned.
    whole = reader(
        [&](const httplib::MultipartFormData& header) {
          FormPart part;
          part.name = header.name;
          part.filename = form_decoded(header.filename);
          part.has_filename = !header.filename.empty();
          part.content_type = header.content_type;
          parts.push_back(std::move(part));
          contents.emplace_back();
          if (parts.back().name == "file") contents.back().reserve(announced);
          return true;
        },
        [&](const char* data, std::size_t length) {
          contents.back().append(data, length);
          received += length;
          // Stalls at most once, on the first piece that brings the received total to stall_after
          // or beyond.
          if (fault && fault->stall_after && received >= *fault->stall_after && !stalled) {
            stalled = true;
            state.stall();
          }
          return true;
        });
  } else {
    // A body that is not multipart is read and dropped, leaving no parts; once authorised, it gets
    // the 400 below.
    reader([](const char*, std::size_t) { return true; });
  }
  // A body that broke off never makes a pin, as at the real service.
  if (!whole) return;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    parts[i].size = contents[i].size();
    // size is always the full length, while content is copied only for small parts, before the
    // file's bytes are moved into the blob below.
    if (contents[i].size() <= kKeptPartSize) parts[i].content = contents[i];
  }
  if (fault) state.wait(fault->delay);
  // A fault's status answers before the upload is logged in uploads() or the token is checked, so
  // only requests() shows it.
  if (fault && fault->status) return answer(state, response, fault, 0, {}, {});
  {
    std::lock_guard<std::mutex> hold(state.lock);
    // Uploads refused for their token are still logged here.
    state.uploads.push_back(parts);
  }
  if (!state.authorized(request))
    return answer(state, response, fault, 401, kInvalidCredentialsBody, "application/json");

  const auto file = std::find_if(parts.begin(), parts.end(), [](const FormPart& p) { return p.name == "file"; });
  if (file == parts.end()) {
    return answer(state, response, fault, 400, R"({"error":"Invalid request format."})", "application/json");
  }
  StoredPin pin;
  pin.date_pinned = FakePinningService::format_date_pinned(std::chrono::system_clock::now());
  const auto metadata =
      std::find_if(parts.begin(), parts.end(), [](const FormPart& p) { return p.name == "pinataMetadata"; });
  if (metadata != parts.end()) {
    // Parsing without exceptions turns malformed metadata into a discarded value that is not an
    // object, which gives a pin with no name or keyvalues.
    const json parsed = json::parse(metadata->content, nullptr, false);
    if (parsed.is_object() && parsed.contains("name") && parsed["name"].is_string()) pin.name = parsed["name"];
    if (parsed.is_object() && parsed.contains("keyvalues") && parsed["keyvalues"].is_object()) {
      pin.keyvalues = parsed["keyvalues"].dump();
    }
  }
  const std::size_t size = file->size;
  pin.blob = std::make_shared<const std::string>(std::move(contents[static_cast<std::size_t>(file - parts.begin())]));
  {
    std::lock_guard<std::mutex> hold(state.lock);
    char cid[64];
    std::snprintf(cid, sizeof cid, "QmFakePin%08zu", state.next_cid++);
    pin.cid = cid;
    state.pins.push_back(pin);
  }
  // The pin is already stored, so it exists even though this answer never ends.
  if (fault && fault->endless) return send_endless_body(response);
  const json reply = {{"IpfsHash", pin.cid}, {"PinSize", size}, {"Timestamp", pin.date_pinned}, {"isDuplicate", false}};
  answer(state, response, fault, 200, reply.dump(), "application/json");
}

void handle_pin_list(FakePinningService::State& state, const httplib::Request& request, httplib::Response& response) {
  auto fault = state.record(Endpoint::pin_list, request);
  if (fault) state.wait(fault->delay);
  // As with uploads, a fault's status is answered before the token is checked.
  if (fault && fault->status) return answer(state, response, fault, 0, {}, {});
  if (!state.authorized(request))
    return answer(state, response, fault, 401, kInvalidCredentialsBody, "application/json");

  std::vector<StoredPin> pins;
  std::optional<std::string> fixed;
  PinOrder order;
  bool ignore_offset = false;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    pins = state.pins;
    fixed = state.pin_list_body;
    order = state.order;
    ignore_offset = state.ignore_page_offset;
  }
  // A fixed body skips ordering and paging but is still sent only after the token check.
  if (fixed) return answer(state, response, fault, 200, *fixed, "application/json");
  // Pins are stored in pinning order, so reversing puts the newest first.
  if (order == PinOrder::newest_first) std::reverse(pins.begin(), pins.end());
  const std::uint64_t limit = std::min<std::uint64_t>(number_param(request, "pageLimit", 10), 1000);
  // For example, with 25 pins, pageLimit 10 and pageOffset 20, rows hold pins 20 to 24 and count
  // is 25; with ignore_page_offset the same request gets pins 0 to 9.
  const std::uint64_t offset = ignore_offset ? 0 : number_param(request, "pageOffset", 0);
  json rows = json::array();
  for (std::uint64_t i = offset; i < pins.size() && i < offset + limit; ++i) rows.push_back(row_of(pins[i]));
  const json body = {{"count", pins.size()}, {"rows", rows}};
  answer(state, response, fault, 200, body.dump(), "application/json");
}

void handle_gateway(FakePinningService::State& state, const httplib::Request& request, httplib::Response& response) {
  auto fault = state.record(Endpoint::gateway, request);
  if (fault) state.wait(fault->delay);
  if (fault && fault->status) return answer(state, response, fault, 0, {}, {});
  // The route's capture group holds everything after /ipfs/, query excluded.
  const std::string cid = request.matches[1];
  std::shared_ptr<const std::string> blob;
  {
    std::lock_guard<std::mutex> hold(state.lock);
    for (const auto& pin : state.pins) {
      if (pin.cid == cid) blob = pin.blob;
    }
  }
  if (!blob) return answer(state, response, fault, 404, "Not Found", "text/plain");
  // Only one body fault applies, checked in this order: endless, stall_after, trickle, then
  // cut_short or chunked.
  if (fault && fault->endless) return send_endless_body(response);
  if (fault && fault->stall_after)
    return send_stalling_body(state, response, 200, blob, "application/octet-stream", *fault->stall_after);
  if (fault && fault->trickle.count() > 0)
    return send_trickling_body(state, response, 200, blob, "application/octet-stream", fault->trickle);
  send_body(response, 200, blob, "application/octet-stream", fault && fault->cut_short, fault && fault->chunked);
}

Host start_host(Transport transport, const TestCertificates* certificates, int port,
                const std::function<void(httplib::Server&)>& routes) {
  Host host;
  if (transport == Transport::https) {
    host.server = std::make_unique<httplib::SSLServer>(certificates->server_certificate().c_str(),
                                                       certificates->server_key().c_str());
  } else {
    host.server = std::make_unique<httplib::Server>();
  }
  if (!host.server->is_valid()) throw std::runtime_error("fake pinning service: server set-up failed");
  routes(*host.server);
  if (port == 0) {
    // Port 0 lets the system pick a free port, which bind_to_any_port returns.
    host.port = host.server->bind_to_any_port("127.0.0.1");
  } else {
    // A fixed port that cannot be bound becomes -1, so the check below throws.
    host.port = host.server->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (host.port <= 0) throw std::runtime_error("fake pinning service: cannot bind 127.0.0.1");
  httplib::Server* server = host.server.get();
  // Binding happens before this thread starts, so the port is known and accepts connections once
  // the server runs.
  host.runner = std::thread([server] { server->listen_after_bind(); });
  // stop() only reaches a server that runs; wait for it so an early teardown cannot hang.
  while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return host;
}

void stop_host(Host& host) {
  // Does nothing for a host that was never started, which the constructor's failure path relies
  // on.
  if (host.server) host.server->stop();
  if (host.runner.joinable()) host.runner.join();
}

std::string base_of(Transport transport, const Host& host) {
  return std::string(transport == Transport::https ? "https" : "http") + "://127.0.0.1:" + std::to_string(host.port);
}

}  // namespace

FakePinningService::FakePinningService(Transport transport, std::string token, ServicePorts ports)
    : state_(std::make_shared<State>()) {
  // A raw pointer is captured in the routes; the servers stop in the destructor while state_ still
  // holds the State.
  State* state = state_.get();
  state->transport = transport;
  state->token = std::move(token);
  if (transport == Transport::https) state->certificates = std::make_unique<TestCertificates>();
  try {
    state->api = start_host(transport, state->certificates.get(), ports.api, [state](httplib::Server& server) {
      server.Post("/pinning/pinFileToIPFS",
                  [state](const httplib::Request& request, httplib::Response& response,
                          const httplib::ContentReader& reader) { handle_upload(*state, request, response, reader); });
      server.Get("/data/pinList", [state](const httplib::Request& request, httplib::Response& response) {
        handle_pin_list(*state, request, response);
      });
    });
    state->gateway = start_host(transport, state->certificates.get(), ports.gateway, [state](httplib::Server& server) {
      server.Get(R"(/ipfs/(.*))", [state](const httplib::Request& request, httplib::Response& response) {
        handle_gateway(*state, request, response);
      });
    });
  } catch (...) {
    // Stops whichever host had started before the other failed, so no server thread is left
    // running when the exception propagates.
    stop_host(state->api);
    stop_host(state->gateway);
    throw;
  }
}

FakePinningService::~FakePinningService() {
  // Releasing first lets handlers held in a delay or stall return; otherwise stop and join could
  // wait up to five minutes per stall.
  release_waits();
  stop_host(state_->api);
  stop_host(state_->gateway);
}

PinningEndpoints FakePinningService::endpoints() const {
  // The third field is the CA bundle, left empty for plain HTTP.
  PinningEndpoints endpoints{base_of(state_->transport, state_->api), base_of(state_->transport, state_->gateway), ""};
  if (state_->certificates) endpoints.ca_bundle = state_->certificates->authority_certificate().string();
  return endpoints;
}

const std::string& FakePinningService::token() const { return state_->token; }

void FakePinningService::set_order(PinOrder order) {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->order = order;
}

std::string FakePinningService::add_pin(std::optional<std::string> name, std::string date_pinned, std::string blob,
                                        std::optional<std::string> keyvalues) {
  std::lock_guard<std::mutex> hold(state_->lock);
  char cid[64];
  // Uses the same counter and format as uploads.
  std::snprintf(cid, sizeof cid, "QmFakePin%08zu", state_->next_cid++);
  state_->pins.push_back(StoredPin{cid, std::move(name), std::move(date_pinned),
                                   std::make_shared<const std::string>(std::move(blob)), std::move(keyvalues)});
  return cid;
}

void FakePinningService::set_pin_list_body(std::string body) {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->pin_list_body = std::move(body);
}

void FakePinningService::set_ignore_page_offset(bool ignore) {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->ignore_page_offset = ignore;
}

void FakePinningService::fail_next(Endpoint endpoint, Fault fault) {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->faults[endpoint].push_back(std::move(fault));
}

void FakePinningService::release_waits() {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->waits_released = true;
    ++state_->releases;
  }
  state_->release_signal.notify_all();
}

void FakePinningService::rearm_waits() {
  std::lock_guard<std::mutex> hold(state_->lock);
  state_->waits_released = false;
}

std::size_t FakePinningService::stalls() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->stalls;
}

std::vector<StoredPin> FakePinningService::pins() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->pins;
}

std::optional<std::string> FakePinningService::blob(const std::string& cid) const {
  std::lock_guard<std::mutex> hold(state_->lock);
  for (const auto& pin : state_->pins) {
    // Identifiers are unique, so the first match is the only one.
    if (pin.cid == cid) return *pin.blob;
  }
  return std::nullopt;
}

std::vector<RecordedRequest> FakePinningService::requests() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->requests;
}

std::vector<std::vector<FormPart>> FakePinningService::uploads() const {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->uploads;
}

std::string FakePinningService::format_date_pinned(std::chrono::system_clock::time_point when) {
  const auto since_epoch = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  // Splits the milliseconds so the fraction can be printed; a time 774 ms past a whole second ends
  // in ".774Z".
  const std::time_t seconds = static_cast<std::time_t>(since_epoch / 1000);
  std::tm parts{};
  // gmtime_r gives UTC, matching the trailing Z.
  gmtime_r(&seconds, &parts);
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(since_epoch % 1000));
  return text;
}

}  // namespace orvessa::testing
