#include "backend/pinning_client.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include <curl/curl.h>

#include "backend/body_text.h"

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

// Collects the answer's body. A success answer with a Content-Length gets its buffer in one
// piece before the first bytes land; otherwise the buffer doubles as the body grows.
struct BodySink {
  CURL* handle = nullptr;
  LargeBuffer body;
  std::size_t filled = 0;
  bool sized = false;
  bool out_of_memory = false;
};

long response_status(CURL* handle) {
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool is_success(long status) { return status >= 200 && status <= 299; }

std::size_t receive_body(char* data, std::size_t size, std::size_t count, void* user) noexcept {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t length = size * count;
  try {
    if (!sink->sized) {
      sink->sized = true;
      curl_off_t announced = -1;
      curl_easy_getinfo(sink->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
      if (announced > 0 && is_success(response_status(sink->handle))) {
        sink->body = LargeBuffer(static_cast<std::size_t>(announced));
      }
    }
    if (length > sink->body.capacity() - sink->filled) {
      const std::size_t wanted = std::max({sink->filled + length, sink->body.capacity() * 2, std::size_t{16384}});
      LargeBuffer grown(wanted);
      if (sink->filled > 0) std::memcpy(grown.data(), sink->body.data(), sink->filled);
      sink->body = std::move(grown);
    }
    if (length > 0) std::memcpy(sink->body.data() + sink->filled, data, length);
    sink->filled += length;
  } catch (const std::bad_alloc&) {
    sink->out_of_memory = true;
    return 0;  // any count but `length` makes curl end the transfer with an error
  } catch (...) {
    return 0;
  }
  return length;
}

struct BlobReader {
  std::span<const std::uint8_t> blob;
  std::size_t offset = 0;
};

std::size_t read_blob(char* buffer, std::size_t size, std::size_t count, void* user) noexcept {
  auto* reader = static_cast<BlobReader*>(user);
  const std::size_t room = size * count;
  const std::size_t left = reader->blob.size() - reader->offset;
  const std::size_t length = left < room ? left : room;
  if (length > 0) std::memcpy(buffer, reader->blob.data() + reader->offset, length);
  reader->offset += length;
  return length;
}

int seek_blob(void* user, curl_off_t offset, int origin) noexcept {
  auto* reader = static_cast<BlobReader*>(user);
  if (origin != SEEK_SET || offset < 0 || static_cast<std::uint64_t>(offset) > reader->blob.size()) {
    return CURL_SEEKFUNC_CANTSEEK;
  }
  reader->offset = static_cast<std::size_t>(offset);
  return CURL_SEEKFUNC_OK;
}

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

enum class SuccessBody { needed, ignored };

// One request: the handle, its error buffer and its answer's body.
class Request {
 public:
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

  // Sends the request and sorts the outcome into the three cases the commands tell apart. With
  // `success_body` of `SuccessBody::ignored`, a success answer counts once its status is in: the
  // body that follows is not needed, so its breaking off is no failure.
  Result<LargeBuffer> perform(std::string_view prefix, SuccessBody success_body = SuccessBody::needed) {
    if (!handle_) return fail(std::string(prefix) + "failed to create the HTTP client");
    const CURLcode code = curl_easy_perform(handle_.get());
    const long status = response_status(handle_.get());
    if (code != CURLE_OK) {
      const std::string text = client_error_text(code);
      if (status < 200) return fail(std::string(prefix) + text);  // no answer's head arrived
      if (is_success(status)) {
        if (success_body == SuccessBody::ignored) return LargeBuffer();
        return fail(text);  // the success body broke off
      }
      return fail(std::string(prefix));  // error body unreadable: empty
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
  char error_buffer_[CURL_ERROR_SIZE] = {};
};

constexpr const char* kUnfitTokenText =
    "failed to build the request: the token holds a character that an HTTP header cannot carry";

}  // namespace

Status upload_blob(const PinningEndpoints& endpoints, const std::string& token, const UploadForm& form) {
  Request request(endpoints, endpoints.api_base + "/pinning/pinFileToIPFS");
  if (request.handle() != nullptr) {
    if (!request.authorize(token)) return fail(std::string(kUploadErrorPrefix) + kUnfitTokenText);
  }
  MimeForm mime(request.handle() != nullptr ? curl_mime_init(request.handle()) : nullptr);
  BlobReader reader{form.blob, 0};
  if (mime) {
    curl_mimepart* metadata = curl_mime_addpart(mime.get());
    curl_mime_name(metadata, "pinataMetadata");
    curl_mime_data(metadata, form.metadata.data(), form.metadata.size());

    curl_mimepart* file = curl_mime_addpart(mime.get());
    curl_mime_name(file, "file");
    curl_mime_filename(file, form.file_name.c_str());
    curl_mime_type(file, "application/octet-stream");
    curl_mime_data_cb(file, static_cast<curl_off_t>(form.blob.size()), read_blob, seek_blob, nullptr, &reader);
    curl_easy_setopt(request.handle(), CURLOPT_MIMEPOST, mime.get());
  }
  // The service pinned the blob once it answered a success: the rest of its answer is not needed.
  auto answer = request.perform(kUploadErrorPrefix, SuccessBody::ignored);
  if (!answer) return answer.failure();
  return Done{};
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
  auto answer = request.perform(kPinListErrorPrefix);
  if (!answer) return answer.failure();
  return request.text_of(answer.value());
}

Result<LargeBuffer> fetch_blob(const PinningEndpoints& endpoints, const std::string& cid) {
  Request request(endpoints, endpoints.gateway_base + "/ipfs/" + cid);
  if (request.handle() != nullptr) {
    curl_easy_setopt(request.handle(), CURLOPT_FOLLOWLOCATION, 1L);
    // The content identifier goes after "/ipfs/" exactly as given: no dot segment is resolved.
    curl_easy_setopt(request.handle(), CURLOPT_PATH_AS_IS, 1L);
  }
  return request.perform(kGatewayErrorPrefix);
}

}  // namespace orvessa
