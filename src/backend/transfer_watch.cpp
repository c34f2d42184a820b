#include "backend/transfer_watch.h"

namespace orvessa {
namespace {

std::string too_slow_text(std::chrono::seconds limit) {
  return "Operation too slow. Less than 1 bytes/sec transferred the last " + std::to_string(limit.count()) + " seconds";
}

// curl calls this often while bytes move and about once a second while none do.
int check_transfer(void* user, curl_off_t, curl_off_t received, curl_off_t upload_size, curl_off_t sent) noexcept {
  auto& watch = *static_cast<TransferWatch*>(user);
  const auto now = std::chrono::steady_clock::now();
  TransferMarks marks{received, sent, 0, 0, 0, false};
  curl_easy_getinfo(watch.handle, CURLINFO_RESPONSE_CODE, &marks.status);
  curl_easy_getinfo(watch.handle, CURLINFO_REDIRECT_COUNT, &marks.redirects);
  curl_easy_getinfo(watch.handle, CURLINFO_HEADER_SIZE, &marks.head_bytes);
  // Set once the connection (and its TLS) is up, just before the request goes out.
  curl_off_t pretransfer = 0;
  curl_easy_getinfo(watch.handle, CURLINFO_PRETRANSFER_TIME_T, &pretransfer);
  marks.connected = pretransfer > 0;
  if (marks != watch.marks) {
    if (marks.redirects != watch.marks.redirects) watch.head_bytes_at_redirect = marks.head_bytes;
    watch.marks = marks;
    watch.last_movement = now;
  }
  // An interim 1xx answer is no answer's head yet. Once a redirect is followed, the status is the
  // redirect's until the new answer's head comes, which only the head bytes show.
  const bool head_due = marks.status < 200 || (marks.redirects > 0 && marks.head_bytes == watch.head_bytes_at_redirect);
  const bool awaiting_answer = marks.connected && sent >= upload_size && head_due;
  const auto limit = awaiting_answer ? watch.answer_limit : watch.stall_limit;
  if (now - watch.last_movement >= limit) {
    watch.ended_text = awaiting_answer ? "No answer within " + std::to_string(limit.count()) +
                                             " seconds after the whole request was sent"
                                       : too_slow_text(limit);
    return 1;
  }
  const curl_off_t moved = received + sent + marks.head_bytes;
  // The service owes no bytes while it works, so no rate is asked of it; a redirect's new request
  // counts its bytes afresh.
  if (awaiting_answer || moved < watch.moved_at_stretch_start) {
    watch.stretch_start = now;
    watch.moved_at_stretch_start = moved;
    return 0;
  }
  if (now - watch.stretch_start < limit) return 0;
  if (moved - watch.moved_at_stretch_start < static_cast<curl_off_t>(limit.count())) {
    watch.ended_text = too_slow_text(limit);
    return 1;
  }
  watch.stretch_start = now;
  watch.moved_at_stretch_start = moved;
  return 0;
}

}  // namespace

void watch_transfer(TransferWatch& watch) {
  watch.last_movement = std::chrono::steady_clock::now();
  watch.stretch_start = watch.last_movement;
  curl_easy_setopt(watch.handle, CURLOPT_XFERINFOFUNCTION, check_transfer);
  curl_easy_setopt(watch.handle, CURLOPT_XFERINFODATA, &watch);
  curl_easy_setopt(watch.handle, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace orvessa
