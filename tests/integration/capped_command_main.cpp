// One command run in a process of its own under resource caps, for tests that need a backend
// with less memory than the file it moves (the fake service runs outside, in the test).
// argv: <api base> <gateway base> <token> <key hex> <address space MiB> <file size cap MiB, 0 for
// none> <stall time-out s> <command> <arguments as JSON>. Writes the reply to standard error as
// "value: <text>" or "error: <text>" and exits 0 for a value, 1 for an error, 2 for a bad call.
// The last line of its standard output is "peak resident memory: <n> KiB", the command's peak.
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/resource.h>

#include "support/command_runner.h"
#include "support/peak_memory.h"

namespace {

bool cap(int resource, unsigned long mib) {
  const rlim_t bytes = static_cast<rlim_t>(mib) << 20;
  const rlimit limit{bytes, bytes};
  return ::setrlimit(resource, &limit) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 10) return 2;
  orvessa::PinningEndpoints endpoints{argv[1], argv[2], ""};
  endpoints.stall_timeout_seconds = std::stol(argv[7]);
  orvessa::testing::CommandRunner backend(endpoints);
  if (backend.run("set_jwt", {{"jwt", argv[3]}}).is_error) return 2;
  if (backend.run("import_encryption_key", {{"keyHex", argv[4]}}).is_error) return 2;
  // The caps come after start-up, so what they bound is what the command itself takes.
  if (!cap(RLIMIT_AS, std::stoul(argv[5]))) return 2;
  const unsigned long file_cap = std::stoul(argv[6]);
  if (file_cap > 0) {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the cap then fails with EFBIG, as on a full disk
    if (!cap(RLIMIT_FSIZE, file_cap)) return 2;
  }
  const auto reply = backend.run(argv[8], nlohmann::json::parse(argv[9]), std::chrono::minutes(10));
  std::fprintf(stderr, "%s: %s\n", reply.is_error ? "error" : "value", reply.text.c_str());
  std::printf("peak resident memory: %ld KiB\n", orvessa::testing::peak_resident_kib());
  return reply.is_error ? 1 : 0;
}
