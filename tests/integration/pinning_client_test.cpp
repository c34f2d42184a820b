// The client against the fake service: success test, error texts, TLS trust and where the token goes.
#include "backend/pinning_client.h"

#include <unistd.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "support/fake_pinning_service.h"
#include "support/test_certificates.h"

namespace orvessa {
namespace {

using testing::Endpoint;
using testing::FakePinningService;
using testing::Fault;
using testing::Transport;

std::string text_of(const LargeBuffer& bytes) { return {bytes.data(), bytes.data() + bytes.size()}; }

// What each request gives as text on success, or its error text.
Result<std::string> exchange(Endpoint endpoint, const PinningEndpoints& endpoints, const std::string& token,
                             const std::string& cid) {
  // Each endpoint's own client call is wrapped so the parameterized tests can drive all three the
  // same way. Upload has no answer text to give back, so its success becomes an empty string. The
  // pin list's result is already text or an error. The gateway's bytes are converted to text.
  switch (endpoint) {
    case Endpoint::upload: {
      // The form needs some file to carry; these tests only look at status handling, so 40 bytes
      // of value 7 is enough.
      const Bytes blob(40, 7);
      auto sent = upload_blob(endpoints, token, UploadForm{R"({"name":"a.txt"})", "a.txt", blob});
      // The upload's error text passes through unchanged so the caller can check it against the
      // upload prefix.
      if (!sent) return sent.failure();
      return std::string();
    }
    case Endpoint::pin_list: return fetch_pin_list(endpoints, token, 0);
    case Endpoint::gateway: {
      // The gateway request takes only the cid and no token;
      // SendsTheTokenToTheApiHostOnlyAndNeverToTheGateway checks the recorded header.
      auto body = fetch_blob(endpoints, cid);
      if (!body) return body.failure();
      return text_of(body.value());
    }
  }
  // Reached only if the enum holds a value outside its three cases; returning a failure makes
  // every path return a Result.
  return fail("unreachable");
}

// Gives the prefix the client puts before each endpoint's errors, so expectations can be built as
// the prefix followed by the body.
std::string prefix_of(Endpoint endpoint) {
  switch (endpoint) {
    case Endpoint::upload: return std::string(kUploadErrorPrefix);
    case Endpoint::pin_list: return std::string(kPinListErrorPrefix);
    case Endpoint::gateway: return std::string(kGatewayErrorPrefix);
  }
  return {};
}

// Each TEST_P below runs once per endpoint, as set by INSTANTIATE_TEST_SUITE_P, with a fresh
// service per run.
class EveryRequest : public ::testing::TestWithParam<Endpoint> {
 protected:
  FakePinningService service;
  // Members initialize in declaration order, so `service` exists before add_pin runs. Upload and
  // pin_list ignore this cid; the gateway fetches it.
  std::string cid = service.add_pin("a.txt", "2023-07-07T17:33:19.774Z", "blob bytes");
};

TEST_P(EveryRequest, CountsOnly200To299AsSuccessAndAnswersTheErrorBodyBehindItsPrefix) {
  struct Case {
    int status;
    bool success;
  };
  // 200 and 299 sit on the edges of the success range and 300 sits just past it, so an off-by-one
  // in the client's status check fails here. 401, 404 and 500 cover client and server errors.
  for (const Case c :
       {Case{200, true}, Case{299, true}, Case{300, false}, Case{401, false}, Case{404, false}, Case{500, false}}) {
    // fail_next arms one answer for the next request to that endpoint. For a 2xx status, the
    // fault's body is what the client receives as the success body.
    service.fail_next(GetParam(), Fault{c.status, "answer " + std::to_string(c.status)});
    auto result = exchange(GetParam(), service.endpoints(), service.token(), cid);
    if (c.success) {
      ASSERT_TRUE(result.ok()) << c.status << ": " << result.error();
      // For upload, exchange returns an empty string on success, so only pin_list and gateway can
      // be compared with the body.
      if (GetParam() != Endpoint::upload) {
        EXPECT_EQ(result.value(), "answer " + std::to_string(c.status));
      }
    } else {
      ASSERT_FALSE(result.ok()) << c.status;
      // The error is the prefix directly followed by the body, with nothing added between them.
      // For 404 that is the prefix then "answer 404".
      EXPECT_EQ(result.error(), prefix_of(GetParam()) + "answer " + std::to_string(c.status));
    }
  }
}

TEST_P(EveryRequest, GivesTheBarePrefixForAnEmptyOrBrokenErrorBody) {
  // With an empty 500 body, nothing is appended after the prefix.
  service.fail_next(GetParam(), Fault{500, ""});
  auto empty = exchange(GetParam(), service.endpoints(), service.token(), cid);
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error(), prefix_of(GetParam()));

  // cut_short makes the service end the body before its declared length. The partial error body is
  // dropped, so only the prefix remains.
  Fault broken{502, "half of an error"};
  broken.cut_short = true;
  service.fail_next(GetParam(), broken);
  auto cut = exchange(GetParam(), service.endpoints(), service.token(), cid);
  ASSERT_FALSE(cut.ok());
  EXPECT_EQ(cut.error(), prefix_of(GetParam()));
}

TEST_P(EveryRequest, ShowsAnErrorBodyInAnUnexpectedEncodingWithReplacements) {
  // The text/plain type carries no charset. Per the expectation, each byte that does not decode
  // becomes U+FFFD, and the readable characters around them are kept.
  service.fail_next(GetParam(), Fault{400, "caf\xe9 \xff\xfe ok \xe2\x82", "text/plain"});
  auto result = exchange(GetParam(), service.endpoints(), service.token(), cid);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), prefix_of(GetParam()) + "caf\uFFFD \uFFFD\uFFFD ok \uFFFD");
}

TEST_P(EveryRequest, DecodesAnErrorBodyByTheCharsetItsAnswerDeclares) {
  struct Case {
    std::string content_type;
    std::string body;
    std::string text;
  };
  // Each case pairs a Content-Type header with raw body bytes and the text expected after
  // decoding. The cases vary spacing around the parameter, quoting of its value, and case of the
  // name "charset". Both the explicit utf-8 case and the unknown charset name expect the same
  // text.
  const Case cases[] = {
      {"text/plain; charset=ISO-8859-1", "caf\xe9 \xfc\xdf", "caf\u00e9 \u00fc\u00df"},
      {"text/plain;charset=\"latin1\"", "na\xefve", "na\u00efve"},
      {"text/plain; charset=utf-8", "caf\xc3\xa9 \xe9", "caf\u00e9 \uFFFD"},
      {"application/json", "caf\xc3\xa9", "caf\u00e9"},
      {"text/plain; Charset=windows-1252", "\x80 5", "\u20ac 5"},
      {"text/plain; charset=ISO-8859-15", "\xa4", "\u20ac"},
      {"text/plain; charset=no-such-charset", "caf\xc3\xa9 \xe9", "caf\u00e9 \uFFFD"},
      {"text/plain; charset=ISO-2022-CN-EXT", "\x0e", "\uFFFD"},
  };
  for (const auto& c : cases) {
    // Every case uses status 401 on the same fixture service; each fail_next arms exactly one
    // answer.
    service.fail_next(GetParam(), Fault{401, c.body, c.content_type});
    auto result = exchange(GetParam(), service.endpoints(), service.token(), cid);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), prefix_of(GetParam()) + c.text) << c.content_type;
  }
}

TEST_P(EveryRequest, ShowsALongErrorBodyCutVisiblyAtItsLimit) {
  // Indexing at kErrorBodyLimit requires the limit to be below 20 MiB. 'L' is the last byte kept
  // and 'X' the first byte dropped, so a cut off by one in either direction changes the error.
  std::string body(20 * 1024 * 1024, 'b');
  body[kErrorBodyLimit - 1] = 'L';
  body[kErrorBodyLimit] = 'X';
  service.fail_next(GetParam(), Fault{401, body, "text/plain"});
  auto result = exchange(GetParam(), service.endpoints(), service.token(), cid);
  ASSERT_FALSE(result.ok());
  // Expected error: the prefix, exactly kErrorBodyLimit body bytes, then kCutBodyMark so the
  // reader sees the text was cut.
  EXPECT_EQ(result.error(), prefix_of(GetParam()) + body.substr(0, kErrorBodyLimit) + std::string(kCutBodyMark));
}

TEST_P(EveryRequest, FailsWithThePrefixAndCurlsTextWhenNothingAnswers) {
  // A port that was just free: nothing listens there.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, so bind lets the kernel pick a free loopback port;
  // getsockname then reads that port back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  // ntohs turns the port from network byte order. Once the probe socket is closed, nothing listens
  // there, so connecting fails.
  const std::string base = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

  // Both bases point at the dead port. The token "token" is arbitrary because no request is ever
  // answered.
  auto result = exchange(GetParam(), PinningEndpoints{base, base, ""}, "token", cid);
  ASSERT_FALSE(result.ok());
  // rfind(prefix, 0) == 0 is a starts-with test. The remainder is the transport's own message,
  // which is only checked for naming the host.
  EXPECT_EQ(result.error().rfind(prefix_of(GetParam()), 0), 0u) << result.error();
  EXPECT_NE(result.error().find("127.0.0.1"), std::string::npos) << result.error();
}

TEST_P(EveryRequest, WaitsForASlowAnswer) {
  Fault slow;
  // A 400 ms delay under the default endpoint limits must still end in success.
  slow.delay = std::chrono::milliseconds(400);
  service.fail_next(GetParam(), slow);
  auto result = exchange(GetParam(), service.endpoints(), service.token(), cid);
  EXPECT_TRUE(result.ok()) << result.error();
}

TEST_P(EveryRequest, WaitsForTheAnswerFarLongerThanTheStallLimitOnceTheRequestIsSent) {
  PinningEndpoints endpoints = service.endpoints();
  // A 3.5 s delay exceeds the 1 s stall limit but not the 60 s answer limit. The test passes only
  // if the client applies the answer limit while waiting for the first reply after the request is
  // sent.
  endpoints.stall_timeout_seconds = 1;
  endpoints.answer_timeout_seconds = 60;
  Fault slow;
  slow.delay = std::chrono::milliseconds(3500);
  service.fail_next(GetParam(), slow);
  auto result = exchange(GetParam(), endpoints, service.token(), cid);
  EXPECT_TRUE(result.ok()) << result.error();
  // The delay holds back only the answer, so the upload still lands: the fixture's pin plus the
  // new one makes two.
  if (GetParam() == Endpoint::upload) {
    EXPECT_EQ(service.pins().size(), 2u) << "one pin more";
  }
}

// A byte now and then, never a full stall limit apart, is still no answer worth waiting days for.
TEST_P(EveryRequest, EndsAnErrorBodyThatTricklesInAtLessThanAByteASecond) {
  PinningEndpoints endpoints = service.endpoints();
  endpoints.stall_timeout_seconds = 3;
  // 40 bytes at one per 2000 ms would take about 80 s. Yet every 3 s window sees at most 2 bytes,
  // which is under 1 byte per second, so the low-speed check ends the transfer first.
  Fault trickle{500, std::string(40, 'x')};
  trickle.trickle = std::chrono::milliseconds(2000);
  service.fail_next(GetParam(), trickle);
  auto result = exchange(GetParam(), endpoints, service.token(), cid);
  ASSERT_FALSE(result.ok());
  // The expected text is the transport library's low-speed message, showing the configured 3
  // seconds, placed behind the endpoint's prefix.
  EXPECT_EQ(result.error(),
            prefix_of(GetParam()) + "Operation too slow. Less than 1 bytes/sec transferred the last 3 seconds");
}

// The name generator makes gtest print instance names such as
// Requests/EveryRequest.WaitsForASlowAnswer/gateway instead of numeric indices.
INSTANTIATE_TEST_SUITE_P(Requests, EveryRequest,
                         ::testing::Values(Endpoint::upload, Endpoint::pin_list, Endpoint::gateway),
                         [](const ::testing::TestParamInfo<Endpoint>& endpoint) {
                           switch (endpoint.param) {
                             case Endpoint::upload: return std::string("upload");
                             case Endpoint::pin_list: return std::string("pin_list");
                             case Endpoint::gateway: return std::string("gateway");
                           }
                           return std::string();
                         });

// The list and the gateway follow redirects: the new place's answer gets the same wait.
TEST(PinningClient, WaitsAsLongForAnAnswerAfterARedirect) {
  // Upload is left out because, per the comment above, only the list and the gateway follow
  // redirects.
  for (const Endpoint endpoint : {Endpoint::pin_list, Endpoint::gateway}) {
    SCOPED_TRACE(prefix_of(endpoint));
    FakePinningService service;
    const std::string cid = service.add_pin("a.txt", "2023-07-07T17:33:19.774Z", "blob bytes");
    PinningEndpoints endpoints = service.endpoints();
    endpoints.stall_timeout_seconds = 1;
    endpoints.answer_timeout_seconds = 60;
    Fault redirect;
    redirect.status = 302;
    // The Location points back at the endpoint's normal path, so the followed request reaches the
    // same handler and takes the next fault.
    redirect.location = endpoint == Endpoint::gateway ? "/ipfs/" + cid : "/data/pinList?status=pinned&pageLimit=1000";
    service.fail_next(endpoint, redirect);
    Fault slow;
    slow.delay = std::chrono::milliseconds(3500);
    // The test relies on faults armed for one endpoint applying in order: the first request gets
    // the 302, and the redirected one gets the 3.5 s delay.
    service.fail_next(endpoint, slow);
    auto result = exchange(endpoint, endpoints, service.token(), cid);
    EXPECT_TRUE(result.ok()) << result.error();
    std::size_t asked = 0;
    // Counts the requests the service recorded for this endpoint. Two means the original request
    // and the followed one.
    for (const auto& request : service.requests()) asked += request.endpoint == endpoint ? 1 : 0;
    EXPECT_EQ(asked, 2u) << "the redirect was followed";
  }
}

TEST(PinningClient, TakesABlobThatTricklesInAtMoreThanAByteASecondAndEndsOneThatTricklesSlower) {
  struct Case {
    long stall_seconds;
    int trickle_ms;
    bool taken;
  };
  // At 400 ms per byte, every second sees at least 2 bytes, so a 1 s stall limit never trips. At
  // 2000 ms per byte, any 3 s window sees at most 2 bytes, which is below 1 byte per second.
  for (const Case c : {Case{1, 400, true}, Case{3, 2000, false}}) {
    SCOPED_TRACE(c.trickle_ms);
    FakePinningService service;
    const std::string cid = service.add_pin("a.txt", "2023-07-07T17:33:19.774Z", "blob bytes");
    PinningEndpoints endpoints = service.endpoints();
    endpoints.stall_timeout_seconds = c.stall_seconds;
    Fault trickle;
    trickle.trickle = std::chrono::milliseconds(c.trickle_ms);
    service.fail_next(Endpoint::gateway, trickle);
    auto blob = fetch_blob(endpoints, cid);
    if (c.taken) {
      ASSERT_TRUE(blob.ok()) << blob.error();
      // "blob bytes" is 10 bytes, so at 400 ms each the fetch takes about 4 s and still succeeds.
      EXPECT_EQ(text_of(blob.value()), "blob bytes");
    } else {
      ASSERT_FALSE(blob.ok());
      EXPECT_EQ(blob.error(), std::string(kGatewayErrorPrefix) +
                                  "Operation too slow. Less than 1 bytes/sec transferred the last 3 seconds");
    }
  }
}

TEST(PinningClient, ASuccessBodyCutShortFailsWithCurlsTextAlone) {
  FakePinningService service;
  // A 5000-byte blob gives the gateway body enough length to be cut short.
  const std::string cid = service.add_pin("a.txt", "2023-07-07T17:33:19.774Z", std::string(5000, 'x'));
  Fault cut;
  cut.cut_short = true;
  service.fail_next(Endpoint::pin_list, cut);
  service.fail_next(Endpoint::gateway, cut);

  auto list = fetch_pin_list(service.endpoints(), service.token(), 0);
  ASSERT_FALSE(list.ok());
  auto blob = fetch_blob(service.endpoints(), cid);
  ASSERT_FALSE(blob.ok());
  for (const std::string& error : {list.error(), blob.error()}) {
    // The prefixes begin with "Failed to", so its absence shows that no prefix is added to a cut
    // success body. "16 bytes remaining" comes from the transport library's short-body message.
    EXPECT_EQ(error.find("Failed to"), std::string::npos) << error;
    EXPECT_NE(error.find("16 bytes remaining"), std::string::npos) << error;
  }
}

TEST(PinningClient, AnUploadWhoseSuccessAnswerBreaksOffSucceeds) {
  FakePinningService service;
  Fault cut;
  cut.cut_short = true;
  service.fail_next(Endpoint::upload, cut);
  const Bytes blob(40, 7);
  auto sent = upload_blob(service.endpoints(), service.token(), UploadForm{R"({"name":"a.txt"})", "a.txt", blob});
  EXPECT_TRUE(sent.ok()) << sent.error();
  // The single pin shows the upload reached the service before its answer broke off, which is why
  // the client counts it as sent.
  EXPECT_EQ(service.pins().size(), 1u);
}

TEST(PinningClient, GivesUpOnAnAnswerThatDoesNotComeWithinTheAnswerLimit) {
  FakePinningService service;
  PinningEndpoints endpoints = service.endpoints();
  endpoints.stall_timeout_seconds = 1;
  // The 30 s delay far exceeds the 3 s answer limit. The error text shows that this limit counts
  // from when the whole request was sent.
  endpoints.answer_timeout_seconds = 3;
  Fault late;
  late.delay = std::chrono::seconds(30);
  service.fail_next(Endpoint::upload, late);
  const Bytes blob(40, 7);
  auto sent = upload_blob(endpoints, service.token(), UploadForm{R"({"name":"a.txt"})", "a.txt", blob});
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error(),
            std::string(kUploadErrorPrefix) + "No answer within 3 seconds after the whole request was sent");
}

TEST(PinningClient, AppendsTheCidToTheGatewayAddressUnchanged) {
  FakePinningService service;
  // Each cid holds dot segments, a traversal, or an encoded dot. The recorded target shows they
  // are appended without normalizing, so every request stays on the gateway handler, which answers
  // Not Found.
  for (const std::string cid : {"../data/pinList", "./a", "a/../../b", "x/./y/..", "%2e%2e/z"}) {
    auto blob = fetch_blob(service.endpoints(), cid);
    ASSERT_FALSE(blob.ok()) << cid;
    EXPECT_EQ(blob.error(), std::string(kGatewayErrorPrefix) + "Not Found") << cid;
    const auto requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().endpoint, Endpoint::gateway);
    EXPECT_EQ(requests.back().target, "/ipfs/" + cid);
  }
}

TEST(PinningClient, RefusesAPinListAnswerLongerThanAnyPageRatherThanHoldingIt) {
  FakePinningService service;
  // One byte over kPinListBodyLimit is enough to be refused. The body is all spaces, so only its
  // length matters.
  service.set_pin_list_body(std::string(kPinListBodyLimit + 1, ' '));
  auto list = fetch_pin_list(service.endpoints(), service.token(), 0);
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), std::string(kPinListErrorPrefix) + "the answer is longer than " +
                              std::to_string(kPinListBodyLimit) + " bytes");
}

TEST(PinningClient, SendsTheTokenToTheApiHostOnlyAndNeverToTheGateway) {
  FakePinningService service;
  const std::string cid = service.add_pin("a.txt", "2023-07-07T17:33:19.774Z", "blob");
  const Bytes blob(28, 1);
  // The three calls are made in order upload, list, gateway; the index checks at the end of the
  // test rely on that order.
  ASSERT_TRUE(upload_blob(service.endpoints(), service.token(), UploadForm{"{}", "b", blob}).ok());
  ASSERT_TRUE(fetch_pin_list(service.endpoints(), service.token(), 0).ok());
  ASSERT_TRUE(fetch_blob(service.endpoints(), cid).ok());

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& request : requests) {
    if (request.endpoint == Endpoint::gateway) {
      // The streamed dereference is evaluated only when the expectation fails, that is, only when
      // a header is present.
      EXPECT_FALSE(request.authorization.has_value()) << *request.authorization;
      EXPECT_EQ(request.target, "/ipfs/" + cid);
    } else {
      EXPECT_EQ(request.authorization, "Bearer " + service.token());
    }
  }
  // Index 1 is the list request and index 0 the upload, matching the call order above.
  EXPECT_EQ(requests[1].target, "/data/pinList?status=pinned&pageLimit=1000");
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/pinning/pinFileToIPFS");
}

TEST(PinningClient, SendsAnEmptyTokenAsBearerAloneAndAnswersTheRefusal) {
  FakePinningService service;
  auto result = fetch_pin_list(service.endpoints(), "", 0);
  ASSERT_FALSE(result.ok());
  // The fake service refuses the empty token with its invalid-credentials body, which the client
  // shows behind the list prefix.
  EXPECT_EQ(result.error(), std::string(kPinListErrorPrefix) + testing::kInvalidCredentialsBody);
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 1u);
  ASSERT_TRUE(requests[0].authorization.has_value());
  // Only a leading "Bearer" is checked, so the header may end with or without a trailing space.
  EXPECT_EQ(requests[0].authorization->rfind("Bearer", 0), 0u);
}

TEST(PinningClient, RefusesATokenThatWouldBreakTheHeaderAndSendsNothing) {
  FakePinningService service;
  // The third token is built with an explicit length of 3, so the embedded NUL is kept; the plain
  // C-string constructor would stop at it.
  for (const std::string& token : {std::string("abc\r\nX-Injected: 1"), std::string("a\nb"), std::string("a\0b", 3)}) {
    auto result = fetch_pin_list(service.endpoints(), token, 0);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().rfind(std::string(kPinListErrorPrefix), 0), 0u);
    // The error must not echo the token back. Each token contains a line break or NUL, so it
    // cannot be a substring of a one-line message by chance.
    EXPECT_EQ(result.error().find(token), std::string::npos) << "the token must not be shown";
  }
  // No recorded request means each bad token was refused before anything reached the service.
  EXPECT_TRUE(service.requests().empty());
}

TEST(PinningClient, TrustsTheTestAuthorityOnlyWhenTold) {
  FakePinningService service(Transport::https);
  const std::string cid = service.add_pin("a.txt", "2023-07-07T17:33:19.774Z", "secret blob");
  // The default endpoints of the https service carry the test authority's bundle, so this first
  // fetch succeeds and is the one request recorded.
  auto trusted = fetch_blob(service.endpoints(), cid);
  ASSERT_TRUE(trusted.ok()) << trusted.error();
  EXPECT_EQ(text_of(trusted.value()), "secret blob");

  PinningEndpoints system_store = service.endpoints();
  // Two failing setups follow: a cleared bundle, and a bundle holding a different authority's
  // certificate. Neither may accept the service's certificate.
  system_store.ca_bundle.clear();
  testing::TestCertificates stranger;
  PinningEndpoints other_authority = service.endpoints();
  other_authority.ca_bundle = stranger.authority_certificate().string();

  for (const auto& endpoints : {system_store, other_authority}) {
    auto blob = fetch_blob(endpoints, cid);
    ASSERT_FALSE(blob.ok());
    EXPECT_EQ(blob.error().rfind(std::string(kGatewayErrorPrefix), 0), 0u) << blob.error();
    EXPECT_NE(blob.error().find("certificate"), std::string::npos) << blob.error();
    // The list request must also fail on the certificate. Because it never reaches a handler, the
    // token is never recorded.
    auto list = fetch_pin_list(endpoints, service.token(), 0);
    ASSERT_FALSE(list.ok());
    EXPECT_EQ(list.error().rfind(std::string(kPinListErrorPrefix), 0), 0u) << list.error();
  }
  // Refused connections never reach a handler, so the token never left the client.
  EXPECT_EQ(service.requests().size(), 1u);
}

}  // namespace
}  // namespace orvessa
