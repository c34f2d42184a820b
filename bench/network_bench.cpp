// The network commands against `curl` command lines, both talking to the same fake pinning
// service in the same run:
//   (a) one 512 MiB file up and down: the commands (encryption included) against curl moving the
//       plain bytes; target: at most 1.3 times curl's time;
//   (b) 200 files of 64 KiB up and down: the commands in one process against one curl process per
//       file; target: at least 3 times faster.
// It also prints each command run's peak resident memory against the file size; target: at most
// 1.1 x size + 64 MiB. The commands run in a child process of their own so that its peak memory
// is theirs alone. Usage: network_bench [big-file MiB, default 512] [small-file count, default 200]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "backend/dispatch.h"
#include "core/task_runtime.h"
#include "support/fake_pinning_service.h"
#include "support/temp_folder.h"

extern char** environ;

namespace orvessa {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

const std::string kKeyHex(64, '7');

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The process's own peak resident memory (VmHWM). Not getrusage: its figure survives execve and
// would count the memory of the benchmark that spawned this process.
long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// Runs a program to its end; gives its exit status.
int run_program(const std::vector<std::string>& arguments, const std::string& output_file = "/dev/null") {
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- the child: commands through dispatch_command -------------------------------------------

struct Backend {
  AppState state;
  TaskRuntime tasks;
  BackendServices services;

  explicit Backend(PinningEndpoints endpoints) : services{state, tasks, std::move(endpoints)} {}

  CallReply call(const std::string& command, json arguments) {
    std::promise<CallReply> answered;
    auto answer = answered.get_future();
    CommandCall call{command, std::move(arguments), CallResponder([&answered](CallReply reply) {
                       answered.set_value(std::move(reply));
                     })};
    dispatch_command(call, services);
    return answer.get();
  }
};

// argv: child <api> <gateway> <token> <mode> ...; writes "seconds up, seconds down, peak KiB" to stderr.
int run_child(int argc, char** argv) {
  if (argc < 6) return 2;
  Backend backend(PinningEndpoints{argv[2], argv[3], ""});
  backend.call("set_jwt", {{"jwt", argv[4]}});
  backend.call("import_encryption_key", {{"keyHex", kKeyHex}});
  const std::string mode = argv[5];
  // mode "up-down" <target folder> <files...>: uploads every file in turn, lists, downloads every
  // listed pin into the target folder in turn.
  if (mode != "up-down" || argc < 8) return 2;
  const std::string target = argv[6];
  const auto up_start = Clock::now();
  for (int i = 7; i < argc; ++i) {
    const auto reply = backend.call("encrypt_and_upload", {{"filePath", argv[i]}});
    if (reply.is_error) {
      std::fprintf(stderr, "upload failed: %s\n", reply.text.c_str());
      return 1;
    }
  }
  const double up = seconds_since(up_start);
  const long up_peak = peak_rss_kib();
  const auto down_start = Clock::now();
  const auto listed = backend.call("list_pinata_files", json::object());
  if (listed.is_error) return 1;
  for (const auto& file : json::parse(listed.text)) {
    const auto reply = backend.call("download_and_decrypt_file", {{"file", file}, {"folderPath", target}});
    if (reply.is_error) {
      std::fprintf(stderr, "download failed: %s\n", reply.text.c_str());
      return 1;
    }
  }
  const double down = seconds_since(down_start);
  std::fprintf(stderr, "%.6f %.6f %ld %ld\n", up, down, up_peak, peak_rss_kib());
  return 0;
}

// ---- the parent: the service, curl, and the child -------------------------------------------

struct CommandFigures {
  double up = 0;
  double down = 0;
  long up_peak_kib = 0;
  long peak_kib = 0;
};

CommandFigures run_commands(const std::string& self, const PinningEndpoints& endpoints, const std::string& token,
                            const std::string& target, const std::vector<std::string>& files,
                            const std::string& report) {
  std::vector<std::string> arguments = {self, "child", endpoints.api_base, endpoints.gateway_base, token, "up-down", target};
  arguments.insert(arguments.end(), files.begin(), files.end());
  std::vector<char*> argv;
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = 0;
  CommandFigures figures;
  if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) return figures;
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream in(report);
  in >> figures.up >> figures.down >> figures.up_peak_kib >> figures.peak_kib;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !in) {
    std::ifstream again(report);
    std::fprintf(stderr, "commands failed: %s\n", std::string(std::istreambuf_iterator<char>(again), {}).c_str());
    std::exit(1);
  }
  return figures;
}

struct CurlFigures {
  double up = 0;
  double down = 0;
  double down_flushed = 0;  // down, then each file flushed to disk as the commands do
};

// One curl process per file up, then one per pin down, as a script of curl command lines would.
CurlFigures run_curl(const PinningEndpoints& endpoints, const std::string& token, const std::string& target,
                     const std::vector<std::string>& files, testing::FakePinningService& service) {
  CurlFigures figures;
  const std::size_t pins_before = service.pins().size();
  const auto up_start = Clock::now();
  for (const auto& file : files) {
    const std::string name = file.substr(file.rfind('/') + 1);
    const int status = run_program({"curl", "-sS", "--fail", "-H", "Authorization: Bearer " + token, "-F",
                                    "pinataMetadata={\"name\":\"" + name + "\"};type=application/json", "-F",
                                    "file=@" + file + ";type=application/octet-stream",
                                    endpoints.api_base + "/pinning/pinFileToIPFS"});
    if (status != 0) std::exit(1);
  }
  figures.up = seconds_since(up_start);
  const auto pins = service.pins();
  const auto down_start = Clock::now();
  for (std::size_t i = pins_before; i < pins.size(); ++i) {
    const int status = run_program({"curl", "-sS", "--fail", "-o", target + "/" + pins[i].name.value_or("x"),
                                    endpoints.gateway_base + "/ipfs/" + pins[i].cid});
    if (status != 0) std::exit(1);
  }
  figures.down = seconds_since(down_start);
  // The commands flush every file before renaming it into place; `sync FILE` gives curl's files
  // the same durability, for a second baseline.
  const auto flushed_start = Clock::now();
  for (std::size_t i = pins_before; i < pins.size(); ++i) {
    const std::string path = target + "/" + pins[i].name.value_or("x");
    const int status = run_program({"curl", "-sS", "--fail", "-o", path, endpoints.gateway_base + "/ipfs/" + pins[i].cid});
    if (status != 0 || run_program({"sync", path}) != 0) std::exit(1);
  }
  figures.down_flushed = seconds_since(flushed_start);
  return figures;
}

std::vector<std::string> make_files(const testing::TempFolder& folder, const std::string& stem, std::size_t count,
                                    std::size_t size) {
  std::vector<std::string> paths;
  std::string contents(size, '\0');
  for (std::size_t i = 0; i < size; ++i) contents[i] = static_cast<char>((i * 2654435761u) >> 13);
  for (std::size_t i = 0; i < count; ++i) {
    contents[0] = static_cast<char>(i);
    paths.push_back(folder.write(stem + std::to_string(i) + ".bin", contents).string());
  }
  return paths;
}

void compare(const char* title, std::size_t rounds, const std::string& self, const std::vector<std::string>& files,
             std::size_t file_size) {
  CommandFigures best_commands{1e9, 1e9, 0, 0};
  CurlFigures best_curl{1e9, 1e9, 1e9};
  for (std::size_t round = 0; round < rounds; ++round) {
    // A fresh service each round: the commands list and download only their own pins.
    testing::FakePinningService service;
    const auto endpoints = service.endpoints();
    testing::TempFolder commands_target;
    testing::TempFolder curl_target;
    testing::TempFolder scratch;
    // Interleaved, best of the rounds: both sides see the same machine state.
    const auto commands = run_commands(self, endpoints, service.token(), commands_target.str(), files,
                                       scratch.str() + "/report");
    const auto curl = run_curl(endpoints, service.token(), curl_target.str(), files, service);
    best_commands.up = std::min(best_commands.up, commands.up);
    best_commands.down = std::min(best_commands.down, commands.down);
    best_commands.up_peak_kib = std::max(best_commands.up_peak_kib, commands.up_peak_kib);
    best_commands.peak_kib = std::max(best_commands.peak_kib, commands.peak_kib);
    best_curl.up = std::min(best_curl.up, curl.up);
    best_curl.down = std::min(best_curl.down, curl.down);
    best_curl.down_flushed = std::min(best_curl.down_flushed, curl.down_flushed);
  }
  const double mib = 1024.0 * 1024.0;
  const double total = static_cast<double>(file_size * files.size());
  std::printf("%s\n", title);
  std::printf("  up:   commands %.3f s, curl %.3f s, commands/curl %.2f\n", best_commands.up, best_curl.up,
              best_commands.up / best_curl.up);
  std::printf("  down: commands %.3f s, curl %.3f s, commands/curl %.2f\n", best_commands.down, best_curl.down,
              best_commands.down / best_curl.down);
  std::printf("  down, curl's files flushed too (curl + sync FILE): curl %.3f s, commands/curl %.2f\n",
              best_curl.down_flushed, best_commands.down / best_curl.down_flushed);
  const double both = best_commands.up + best_commands.down;
  const double curl_both = best_curl.up + best_curl.down;
  std::printf("  up+down: commands/curl %.2f (curl/commands %.2f)\n", both / curl_both, curl_both / both);
  if (files.size() == 1) {
    const double limit = 1.1 * total + 64 * mib;
    std::printf("  peak memory: upload %.1f MiB, upload+download %.1f MiB; peak/size %.3f (limit %.1f MiB)\n",
                static_cast<double>(best_commands.up_peak_kib) / 1024.0,
                static_cast<double>(best_commands.peak_kib) / 1024.0,
                static_cast<double>(best_commands.peak_kib) * 1024.0 / total, limit / mib);
  }
  std::fflush(stdout);
}

// For runs by hand: a fake service until standard input closes.
int serve() {
  testing::FakePinningService service;
  std::printf("%s %s %s\n", service.endpoints().api_base.c_str(), service.endpoints().gateway_base.c_str(),
              service.token().c_str());
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return 0;
}

int run_parent(int argc, char** argv) {
  const std::size_t big_mib = argc > 1 ? std::stoul(argv[1]) : 512;
  const std::size_t small_count = argc > 2 ? std::stoul(argv[2]) : 200;
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;

  testing::TempFolder sources;
  const auto small = make_files(sources, "small", small_count, 64 * 1024);
  compare("(b) many small files: 64 KiB each", 3, self, small, 64 * 1024);
  const auto big = make_files(sources, "big", 1, big_mib * 1024 * 1024);
  compare("(a) one big file", 2, self, big, big_mib * 1024 * 1024);
  return 0;
}

}  // namespace
}  // namespace orvessa

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "child") return orvessa::run_child(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "serve") return orvessa::serve();
  return orvessa::run_parent(argc, argv);
}
