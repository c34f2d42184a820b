// The fake pinning service as a program of its own, for the end-to-end tests: orvessa-test is
// built against fixed addresses on 127.0.0.1, so this binds the ports it is given. A test steers
// it through standard input, one command per line, each answered with one line on standard output:
//   reject-upload N STATUS BODY   the N-th upload from now is answered STATUS with BODY ("ok")
//   order newest|oldest           the order of the pin list ("ok")
//   delay upload|gateway N MS     the N-th such request from now is answered after MS ms ("ok")
//   hold-upload                   the next upload is answered (and pinned) only at "release" ("ok")
//   stall-gateway N BYTES         the N-th gateway answer from now stops after BYTES bytes of its
//                                 body until "release", then sends the rest ("ok")
//   stalls                        how many such answers have reached their stall so far
//   release                       answers every held request now, and later ones at once ("ok")
//   rearm                         later delays, holds and stalls wait again after a release ("ok")
//   pins                          the pins so far, as one line of JSON:
//                                 [{name, cid, date_pinned, size, keyvalues}]
//   requests                      the requests so far, as one line of JSON: [{endpoint, method, target}]
//                                 with endpoint "upload", "pin_list" or "gateway"
//   add-pin JSON                  pins {"name", "date_pinned", "blob_of": cid, "keyvalues"?} as if
//                                 another program had uploaded the blob of pin `blob_of`; answers the cid
//   quit                          ends the program (so does the end of input)
// It prints "ready" once both hosts listen.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>

#include "support/fake_pinning_service.h"

namespace {

using orvessa::testing::Endpoint;
using orvessa::testing::FakePinningService;
using orvessa::testing::Fault;
using orvessa::testing::PinOrder;

std::string pins_text(const FakePinningService& service) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& pin : service.pins()) {
    list.push_back({{"name", pin.name ? nlohmann::json(*pin.name) : nlohmann::json(nullptr)},
                    {"cid", pin.cid},
                    {"date_pinned", pin.date_pinned},
                    {"size", pin.blob ? pin.blob->size() : 0},
                    {"keyvalues", pin.keyvalues ? nlohmann::json::parse(*pin.keyvalues) : nlohmann::json(nullptr)}});
  }
  return list.dump();
}

std::string requests_text(const FakePinningService& service) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& request : service.requests()) {
    const char* endpoint = request.endpoint == Endpoint::upload     ? "upload"
                           : request.endpoint == Endpoint::pin_list ? "pin_list"
                                                                    : "gateway";
    list.push_back({{"endpoint", endpoint}, {"method", request.method}, {"target", request.target}});
  }
  return list.dump();
}

std::string add_pin(FakePinningService& service, const std::string& text) {
  const auto seed = nlohmann::json::parse(text, nullptr, false);
  if (!seed.is_object() || !seed.contains("name") || !seed["name"].is_string() || !seed.contains("date_pinned") ||
      !seed["date_pinned"].is_string() || !seed.contains("blob_of") || !seed["blob_of"].is_string()) {
    return "error: add-pin {\"name\", \"date_pinned\", \"blob_of\", \"keyvalues\"?}";
  }
  const auto blob = service.blob(seed["blob_of"].get<std::string>());
  if (!blob) return "error: add-pin: no pin " + seed["blob_of"].get<std::string>();
  std::optional<std::string> keyvalues;
  if (seed.contains("keyvalues") && seed["keyvalues"].is_object()) keyvalues = seed["keyvalues"].dump();
  return service.add_pin(seed["name"].get<std::string>(), seed["date_pinned"].get<std::string>(), *blob, keyvalues);
}

std::string run_command(FakePinningService& service, const std::string& line) {
  std::istringstream words(line);
  std::string command;
  words >> command;
  if (command == "reject-upload") {
    int nth = 0;
    int status = 0;
    words >> nth >> status;
    std::string body;
    std::getline(words >> std::ws, body);
    if (nth < 1 || status < 100) return "error: reject-upload N STATUS BODY";
    // Faults queue up per request: plain passes first, then the refusal.
    for (int i = 1; i < nth; ++i) service.fail_next(Endpoint::upload, Fault{});
    Fault refusal;
    refusal.status = status;
    refusal.body = body;
    service.fail_next(Endpoint::upload, refusal);
    return "ok";
  }
  if (command == "delay") {
    std::string endpoint;
    int nth = 0;
    long milliseconds = 0;
    words >> endpoint >> nth >> milliseconds;
    if ((endpoint != "upload" && endpoint != "gateway") || nth < 1 || milliseconds < 0)
      return "error: delay upload|gateway N MS";
    const Endpoint target = endpoint == "upload" ? Endpoint::upload : Endpoint::gateway;
    for (int i = 1; i < nth; ++i) service.fail_next(target, Fault{});
    Fault slow;
    slow.delay = std::chrono::milliseconds(milliseconds);
    service.fail_next(target, slow);
    return "ok";
  }
  if (command == "stall-gateway") {
    int nth = 0;
    long long bytes = -1;
    words >> nth >> bytes;
    if (nth < 1 || bytes < 0) return "error: stall-gateway N BYTES";
    for (int i = 1; i < nth; ++i) service.fail_next(Endpoint::gateway, Fault{});
    Fault stall;
    stall.stall_after = static_cast<std::size_t>(bytes);
    service.fail_next(Endpoint::gateway, stall);
    return "ok";
  }
  if (command == "stalls") return std::to_string(service.stalls());
  if (command == "hold-upload") {
    Fault hold;
    hold.delay = std::chrono::hours(1);
    service.fail_next(Endpoint::upload, hold);
    return "ok";
  }
  if (command == "rearm") {
    service.rearm_waits();
    return "ok";
  }
  if (command == "release") {
    service.release_waits();
    return "ok";
  }
  if (command == "order") {
    std::string order;
    words >> order;
    if (order != "newest" && order != "oldest") return "error: order newest|oldest";
    service.set_order(order == "newest" ? PinOrder::newest_first : PinOrder::oldest_first);
    return "ok";
  }
  if (command == "pins") return pins_text(service);
  if (command == "requests") return requests_text(service);
  if (command == "add-pin") {
    std::string seed;
    std::getline(words >> std::ws, seed);
    return add_pin(service, seed);
  }
  return "error: unknown command " + command;
}

// The server library binds with SO_REUSEPORT, so a second fake service on the same port would
// bind too and the kernel would split the connections between them. A plain bind tells whether
// another program holds the port; another test run's service is waited out for a while.
bool port_is_free(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool free = ::bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return free;
}

void wait_for_free_port(int port) {
  for (int second = 0; second < 300; ++second) {
    if (port_is_free(port)) return;
    if (second == 0) std::fprintf(stderr, "fake pinning service: port %d is in use, waiting for it\n", port);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  throw std::runtime_error("port " + std::to_string(port) + " stayed in use");
}

int port_argument(const char* text) {
  const int port = std::atoi(text);
  if (port <= 0 || port > 65535) throw std::runtime_error(std::string("not a port: ") + text);
  return port;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s API_PORT GATEWAY_PORT TOKEN\n", argv[0]);
    return 2;
  }
  try {
    const int api_port = port_argument(argv[1]);
    const int gateway_port = port_argument(argv[2]);
    wait_for_free_port(api_port);
    wait_for_free_port(gateway_port);
    FakePinningService service(orvessa::testing::Transport::http, argv[3],
                               orvessa::testing::ServicePorts{api_port, gateway_port});
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "quit") break;
      if (line.empty()) continue;
      std::cout << run_command(service, line) << std::endl;
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fake pinning service: %s\n", error.what());
    return 1;
  }
  return 0;
}
