#include "backend/pinning_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <curl/curl.h>

#include "backend/body_text.h"
#include "backend/transfer_watch.h"

namespace orvessa {
namespace {

// Larger transfer buffers than curl's defaults: a 512 MiB blob then costs far fewer callbacks.
constexpr long kReceiveBufferSize = 512L * 1024L;
constexpr long kSendBufferSize = 512L * 1024L;

struct CurlLibrary {
  CurlLibrary() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensure_curl_ready() {
  // Thread-safe one-time set-up of the library; curl_easy_init would otherwise do it implicitly.
  static const CurlLibrary library;
  (void)library;
}

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;

struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

struct MimeDeleter {
  void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};
using MimeForm = std::unique_ptr<curl_mime, MimeDeleter>;

// Takes the answer's body. A success body goes to the stream when one is given, or is gathered
// up to a limit (in one piece when a Content-Length is announced, else doubling as it grows), or,
// when it is not needed, is never read: the transfer ends with the success answer's head. An
// error body is gathered up to kErrorBodyLimit, then the transfer ends and the body shows cut.
struct BodySink {
  CURL* handle = nullptr;
  BlobSink* stream = nullptr;
  std::size_t success_limit = SIZE_MAX;
  bool success_body_needed = true;
  bool success_head_in = false;  // a success answer's head came and its body was not needed
  LargeBuffer body;
  std::size_t filled = 0;
  bool started = false;
  bool success = false;
  bool out_of_memory = false;
  bool over_limit = false;      // a success body longer than success_limit
  bool error_body_cut = false;  // an error body longer than kErrorBodyLimit
  bool stream_refused = false;
};

long response_status(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool is_success(long status) { return status >= 200 && status <= 299; }

// Appends to the gathered body; false when memory runs out.
bool gather(BodySink& sink, const char* data, std::size_t length) {
  try {
    if (length > sink.body.capacity() - sink.filled) {
      const std::size_t wanted = std::max({sink.filled + length, sink.body.capacity() * 2, std::size_t{16384}});
      LargeBuffer grown(wanted);
      if (sink.filled > 0) std::memcpy(grown.data(), sink.body.data(), sink.filled);
      sink.body = std::move(grown);
    }
  } catch (const std::bad_alloc&) {
    sink.out_of_memory = true;
    return false;
  }
  if (length > 0) std::memcpy(sink.body.data() + sink.filled, data, length);
  sink.filled += length;
  return true;
}

// Ends the transfer once the head of a success answer whose body is not needed is in, so that no
// byte of that body is read, however long it goes on.
std::size_t receive_head(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t length = size * count;
  const std::string_view line(data, length);
  if (line != "\r\n" && line != "\n") return length;
  // The blank line that ends a head; an interim 1xx head is followed by the real one.
  if (!is_success(response_status(sink->handle))) return length;
  sink->success_head_in = true;
  return 0;
}

std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t length = size * count;
  // Any count but `length` makes curl end the transfer with an error.
  try {
    if (!sink->started) {
      sink->started = true;
      sink->success = is_success(response_status(sink->handle));
      curl_off_t announced = -1;
      curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (sink->success && sink->stream == nullptr && announced > 0 &&
          static_cast<std::uint64_t>(announced) <= sink->success_limit) {
        sink->body = LargeBuffer(static_cast<std::size_t>(announced));
      }
    }
    if (sink->success && !sink->success_body_needed) {
      sink->success_head_in = true;  // the head callback ends the transfer first; this is its fallback
      return 0;
    }
    if (sink->success && sink->stream != nullptr) {
      if (sink->stream->take({reinterpret_cast<const std::uint8_t*>(data), length})) return length;
      sink->stream_refused = true;
      return 0;
    }
    const std::size_t limit = sink->success ? sink->success_limit : kErrorBodyLimit;
    if (length > limit - sink->filled) {
      if (sink->success) {
        sink->over_limit = true;
        return 0;
      }
      sink->error_body_cut = true;
      gather(*sink, data, limit - sink->filled);
      return 0;
    }
    return gather(*sink, data, length) ? length : 0;
  } catch (...) {
    sink->out_of_memory = true;
    return 0;
  }
}

// The upload's "file" part, read from a source. Bytes once handed to curl cannot be taken back,
// so only a rewind before the first byte is possible.
struct SourceReader {
  BlobSource* source = nullptr;
  std::uint64_t given = 0;
  bool refused = false;
};

std::size_t read_source(char* buffer, std::size_t size, std::size_t count, void* user) noexcept {
  auto* reader = static_cast<SourceReader*>(user);
  try {
    const auto got = reader->source->read({reinterpret_cast<std::uint8_t*>(buffer), size * count});
    if (got) {
      reader->given += *got;
      return *got;
    }
  } catch (...) {
  }
  reader->refused = true;
  return CURL_READFUNC_ABORT;
}

int seek_source(void* user, curl_off_t offset, int origin) noexcept {
  const auto* reader = static_cast<SourceReader*>(user);
  return origin == SEEK_SET && offset == 0 && reader->given == 0 ? CURL_SEEKFUNC_OK : CURL_SEEKFUNC_CANTSEEK;
}

// A whole blob in memory as a source.
class SpanSource final : public BlobSource {
 public:
  explicit SpanSource(std::span<const std::uint8_t> blob) : blob_(blob) {}
  std::uint64_t size() const override { return blob_.size(); }
  std::optional<std::size_t> read(std::span<std::uint8_t> out) override {
    const std::size_t length = std::min(out.size(), blob_.size() - offset_);
    if (length > 0) std::memcpy(out.data(), blob_.data() + offset_, length);
    offset_ += length;
    return length;
  }
  std::string failure_text() const override { return {}; }

 private:
  std::span<const std::uint8_t> blob_;
  std::size_t offset_ = 0;
};

// A header value may hold visible characters, blanks, tabs and bytes from 0x80 up; a line break
// or another control character would end the header early or smuggle in another one.
bool fits_in_header(std::string_view value) {
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && byte != '\t') || byte == 0x7f) return false;
  }
  return true;
}

bool starts_with_https(std::string_view url) { return url.substr(0, 8) == "https://"; }

// One request: the handle, its error buffer and its answer's body.
class Request {
 public:
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;
  // The handle points at the members: the request stays where it was made.
  Request(const PinningEndpoints& endpoints, const std::string& url) {
    ensure_curl_ready();
    handle_.reset(curl_easy_init());
    if (!handle_) return;
    CURL* h = handle_.get();
    error_buffer_[0] = '\0';
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_buffer_);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
    curl_easy_setopt(h, CURLOPT_UPLOAD_BUFFERSIZE, kSendBufferSize);
    // Never step down from HTTPS to HTTP when following a redirect.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, starts_with_https(url) ? "https" : "http,https");
    watch_.handle = h;
    watch_.stall_limit = std::chrono::seconds(endpoints.stall_timeout_seconds);
    watch_.answer_limit = std::chrono::seconds(endpoints.answer_timeout_seconds);
    watch_transfer(watch_);
    if (!endpoints.ca_bundle.empty()) {
      curl_easy_setopt(h, CURLOPT_CAINFO, endpoints.ca_bundle.c_str());
      curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    sink_.handle = h;
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, receive_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink_);
  }

  CURL* handle() const { return handle_.get(); }

  // Adds "Authorization: Bearer <token>". False when the token cannot be carried in a header.
  bool authorize(const std::string& token) {
    if (!fits_in_header(token)) return false;
    const std::string line = "Authorization: Bearer " + token;
    curl_slist* list = curl_slist_append(nullptr, line.c_str());
    if (list == nullptr) throw std::bad_alloc();
    headers_.reset(list);
    curl_easy_setopt(handle_.get(), CURLOPT_HTTPHEADER, headers_.get());
    return true;
  }

  // Success bodies go to `stream` instead of being gathered.
  void stream_body_to(BlobSink& stream) { sink_.stream = &stream; }
  void limit_success_body(std::size_t limit) { sink_.success_limit = limit; }
  // A success answer counts once its head is in; its body is never read.
  void skip_success_body() {
    sink_.success_body_needed = false;
    // A proxy's answer to CONNECT is not the service's answer.
    curl_easy_setopt(handle_.get(), CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(handle_.get(), CURLOPT_HEADERFUNCTION, receive_head);
    curl_easy_setopt(handle_.get(), CURLOPT_HEADERDATA, &sink_);
  }
  // The request's body is read from `reader`; an abandoned read fails the request with the
  // source's text.
  void read_body_from(SourceReader& reader) { reader_ = &reader; }

  // Sends the request and sorts the outcome into the three cases the commands tell apart.
  Result<LargeBuffer> perform(std::string_view prefix) {
    if (!handle_) return fail(std::string(prefix) + "failed to create the HTTP client");
    const CURLcode code = curl_easy_perform(handle_.get());
    const long status = response_status(handle_.get());
    if (reader_ != nullptr && reader_->refused) return fail(reader_->source->failure_text());
    if (sink_.success_head_in) return LargeBuffer();
    if (code != CURLE_OK) {
      const std::string text = client_error_text(code);
      if (sink_.stream_refused) return fail(sink_.stream->failure_text());
      if (!watch_.ended_text.empty()) return fail(std::string(prefix) + watch_.ended_text);
      if (sink_.error_body_cut) {
        sink_.body.set_size(sink_.filled);
        return fail(std::string(prefix) + text_of(sink_.body) + std::string(kCutBodyMark));
      }
      if (sink_.over_limit) {
        return fail(std::string(prefix) + "the answer is longer than " + std::to_string(sink_.success_limit) +
                    " bytes");
      }
      if (status < 200) return fail(std::string(prefix) + text);  // no answer's head arrived
      if (is_success(status)) return fail(text);                  // the success body broke off
      return fail(std::string(prefix));                           // error body unreadable: empty
    }
    sink_.body.set_size(sink_.filled);
    if (!is_success(status)) return fail(std::string(prefix) + text_of(sink_.body));
    return std::move(sink_.body);
  }

  // Bytes of the answer as text, decoded by the charset that the answer declares.
  std::string text_of(const LargeBuffer& bytes) const {
    const char* content_type = nullptr;
    curl_easy_getinfo(handle_.get(), CURLINFO_CONTENT_TYPE, &content_type);
    const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return decode_body_text(view, content_type != nullptr ? content_type : "");
  }

 private:
  std::string client_error_text(CURLcode code) const {
    if (sink_.out_of_memory) return "out of memory while receiving the response body";
    std::string text = error_buffer_[0] != '\0' ? std::string(error_buffer_) : curl_easy_strerror(code);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }

  EasyHandle handle_;
  HeaderList headers_;
  BodySink sink_;
  TransferWatch watch_;
  SourceReader* reader_ = nullptr;
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

constexpr const char* kUnfitTokenText =
    "failed to build the request: the token holds a character that an HTTP header cannot carry";

}  // namespace

Status upload_blob(const PinningEndpoints& endpoints, const std::string& token, const std::string& metadata,
                   const std::string& file_name, BlobSource& blob) {
  Request request(endpoints, endpoints.api_base + "/pinning/pinFileToIPFS");
  if (request.handle() != nullptr) {
    if (!request.authorize(token)) return fail(std::string(kUploadErrorPrefix) + kUnfitTokenText);
  }
  MimeForm mime(request.handle() != nullptr ? curl_mime_init(request.handle()) : nullptr);
  SourceReader reader{&blob, 0, false};
  if (mime) {
    curl_mimepart* metadata_part = curl_mime_addpart(mime.get());
    curl_mime_name(metadata_part, "pinataMetadata");
    curl_mime_data(metadata_part, metadata.data(), metadata.size());

    curl_mimepart* file = curl_mime_addpart(mime.get());
    curl_mime_name(file, "file");
    curl_mime_filename(file, file_name.c_str());
    curl_mime_type(file, "application/octet-stream");
    // The part's size is announced, so the whole body has a Content-Length.
    curl_mime_data_cb(file, static_cast<curl_off_t>(blob.size()), read_source, seek_source, nullptr, &reader);
    curl_easy_setopt(request.handle(), CURLOPT_MIMEPOST, mime.get());
    request.read_body_from(reader);
  }
  // The service pinned the blob once it answered a success: the rest of its answer is not needed.
  if (request.handle() != nullptr) request.skip_success_body();
  auto answer = request.perform(kUploadErrorPrefix);
  if (!answer) return answer.failure();
  return Done{};
}

Status upload_blob(const PinningEndpoints& endpoints, const std::string& token, const UploadForm& form) {
  SpanSource source(form.blob);
  return upload_blob(endpoints, token, form.metadata, form.file_name, source);
}

Result<std::string> fetch_pin_list(const PinningEndpoints& endpoints, const std::string& token,
                                   std::uint64_t page_offset) {
  std::string url = endpoints.api_base + "/data/pinList?status=pinned&pageLimit=" + std::to_string(kPinListPageLimit);
  if (page_offset > 0) url += "&pageOffset=" + std::to_string(page_offset);
  Request request(endpoints, url);
  if (request.handle() != nullptr) {
    if (!request.authorize(token)) return fail(std::string(kPinListErrorPrefix) + kUnfitTokenText);
    curl_easy_setopt(request.handle(), CURLOPT_FOLLOWLOCATION, 1L);
  }
  request.limit_success_body(kPinListBodyLimit);
  auto answer = request.perform(kPinListErrorPrefix);
  if (!answer) return answer.failure();
  return request.text_of(answer.value());
}

namespace {

std::string gateway_url(const PinningEndpoints& endpoints, const std::string& cid) {
  return endpoints.gateway_base + "/ipfs/" + cid;
}

void follow_gateway_path(Request& request) {
  if (request.handle() == nullptr) return;
  curl_easy_setopt(request.handle(), CURLOPT_FOLLOWLOCATION, 1L);
  // The content identifier goes after "/ipfs/" exactly as given: no dot segment is resolved.
  curl_easy_setopt(request.handle(), CURLOPT_PATH_AS_IS, 1L);
}

}  // namespace

Status fetch_blob(const PinningEndpoints& endpoints, const std::string& cid, BlobSink& sink) {
  Request request(endpoints, gateway_url(endpoints, cid));
  follow_gateway_path(request);
  request.stream_body_to(sink);
  auto answer = request.perform(kGatewayErrorPrefix);
  if (!answer) return answer.failure();
  return Done{};
}

Result<LargeBuffer> fetch_blob(const PinningEndpoints& endpoints, const std::string& cid) {
  Request request(endpoints, gateway_url(endpoints, cid));
  follow_gateway_path(request);
  return request.perform(kGatewayErrorPrefix);
}

}  // namespace orvessa
