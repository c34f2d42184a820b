#pragma once
// The waits of one request, told apart by what the transfer waits for. While bytes are due (the
// request going out, an answer's body coming in) a transfer ends that moves nothing for the stall
// limit, or less than a byte a second on average over a stretch of that length (a trickle, which
// would otherwise hold a run for days). Once the whole request is out and no answer's head has
// come, the service may still be at work (storing an upload), so it is given the much longer
// answer limit.
#include <chrono>
#include <string>

#include <curl/curl.h>

namespace orvessa {

// What the watch last saw move.
struct TransferMarks {
  curl_off_t received = -1;  // bytes of the answer's body
  curl_off_t sent = -1;      // bytes of the request's body
  long status = -1;          // the answer's status, 0 until its head comes
  long redirects = 0;        // redirects followed
  long head_bytes = 0;       // bytes of every answer's head so far, redirects' too
  bool connected = false;
  bool operator==(const TransferMarks&) const = default;
};

struct TransferWatch {
  CURL* handle = nullptr;
  std::chrono::seconds stall_limit{60};
  std::chrono::seconds answer_limit{600};
  TransferMarks marks;
  long head_bytes_at_redirect = 0;  // head_bytes when the last redirect was followed
  std::chrono::steady_clock::time_point last_movement{};
  std::chrono::steady_clock::time_point stretch_start{};  // where the stretch being judged for its rate began
  curl_off_t moved_at_stretch_start = 0;                  // bytes moved, heads' included, by then
  std::string ended_text;                                 // why the watch ended the transfer; empty while it has not
};

// Makes `watch` the handle's progress callback; the watch must stay where it is for the transfer.
// A transfer it ends fails with CURLE_ABORTED_BY_CALLBACK and its reason in ended_text.
void watch_transfer(TransferWatch& watch);

}  // namespace orvessa
