// The network commands against `curl` command lines, both talking to the same fake pinning
// service in the same run, each figure over several rounds (printed as the range of the rounds):
//   (a) one 512 MiB file: upload against curl uploading the plain bytes (target: at most 1.1),
//       download against curl downloading them followed by an fsync of the written file (at most
//       1.2, since our download is durable), up and down together (at most 1.15);
//   (b) 200 files of 64 KiB up and down: the commands in one process against one curl process per
//       file (target: at least 6 times faster);
//   (c) one 4 GiB file (sparse on disk), the commands alone.
// Each command run's peak resident memory is printed for the upload and for the download apart
// (target: at most 64 MiB each, whatever the size). The commands run in a child process of their
// own so that its peak memory is theirs alone.
// Usage: network_bench --help.
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "backend/dispatch.h"
#include "core/task_runtime.h"
#include "support/fake_pinning_service.h"
#include "support/peak_memory.h"
#include "support/temp_folder.h"

extern char** environ;

namespace orvessa {
namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

const std::string kKeyHex(64, '7');

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Starts a new peak: the kernel resets VmHWM to the current resident size.
void reset_peak_rss() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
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
    CommandCall call{command, std::move(arguments),
                     CallResponder([&answered](CallReply reply) { answered.set_value(std::move(reply)); })};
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
  const long up_peak = testing::peak_resident_kib();
  reset_peak_rss();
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
  std::fprintf(stderr, "%.6f %.6f %ld %ld\n", up, down, up_peak, testing::peak_resident_kib());
  return 0;
}

// ---- the parent: the service, curl, and the child -------------------------------------------

struct CommandFigures {
  double up = 0;
  double down = 0;
  long up_peak_kib = 0;
  long down_peak_kib = 0;
};

CommandFigures run_commands(const std::string& self, const PinningEndpoints& endpoints, const std::string& token,
                            const std::string& target, const std::vector<std::string>& files,
                            const std::string& report) {
  std::vector<std::string> arguments = {self,      "child", endpoints.api_base, endpoints.gateway_base, token,
                                        "up-down", target};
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
  in >> figures.up >> figures.down >> figures.up_peak_kib >> figures.down_peak_kib;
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
  // Into new files, as the first run wrote them: truncating its files would change the cost.
  const std::string flushed_target = target + "/flushed";
  if (::mkdir(flushed_target.c_str(), 0755) != 0) std::exit(1);
  const auto flushed_start = Clock::now();
  for (std::size_t i = pins_before; i < pins.size(); ++i) {
    const std::string path = flushed_target + "/" + pins[i].name.value_or("x");
    const int status =
        run_program({"curl", "-sS", "--fail", "-o", path, endpoints.gateway_base + "/ipfs/" + pins[i].cid});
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

// A file of `size` bytes that takes no room on disk (reads as zeros).
std::string make_sparse_file(const testing::TempFolder& folder, const std::string& name, std::size_t size) {
  const std::string path = folder.str() + "/" + name;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) std::exit(1);
  ::close(fd);
  return path;
}

// The smallest and largest of the rounds' values.
struct Range {
  double low = 1e300;
  double high = -1e300;
  void add(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
};

void print_range(const char* what, const Range& range, const char* unit = "") {
  std::printf("  %-58s %8.3f .. %8.3f%s\n", what, range.low, range.high, unit);
}

void compare(const char* title, std::size_t rounds, const std::string& self, const std::vector<std::string>& files,
             std::size_t file_size, bool with_curl) {
  Range up, down, up_curl, down_curl, down_curl_flushed;
  Range up_ratio, down_ratio, down_flushed_ratio, both_ratio, speedup, up_peak, down_peak;
  const double mib = 1024.0 * 1024.0;
  for (std::size_t round = 0; round < rounds; ++round) {
    // A fresh service each round: the commands list and download only their own pins.
    testing::FakePinningService service;
    const auto endpoints = service.endpoints();
    testing::TempFolder commands_target;
    testing::TempFolder curl_target;
    testing::TempFolder scratch;
    // Interleaved: both sides see the same machine state.
    const auto commands =
        run_commands(self, endpoints, service.token(), commands_target.str(), files, scratch.str() + "/report");
    up.add(commands.up);
    down.add(commands.down);
    up_peak.add(static_cast<double>(commands.up_peak_kib) / 1024.0);
    down_peak.add(static_cast<double>(commands.down_peak_kib) / 1024.0);
    if (!with_curl) continue;
    const auto curl = run_curl(endpoints, service.token(), curl_target.str(), files, service);
    up_curl.add(curl.up);
    down_curl.add(curl.down);
    down_curl_flushed.add(curl.down_flushed);
    up_ratio.add(commands.up / curl.up);
    down_ratio.add(commands.down / curl.down);
    down_flushed_ratio.add(commands.down / curl.down_flushed);
    both_ratio.add((commands.up + commands.down) / (curl.up + curl.down_flushed));
    speedup.add((curl.up + curl.down) / (commands.up + commands.down));
  }
  std::printf("%s: %zu file(s) of %.1f MiB, %zu rounds (low .. high)\n", title, files.size(),
              static_cast<double>(file_size) / mib, rounds);
  print_range("commands up", up, " s");
  print_range("commands down", down, " s");
  if (with_curl) {
    print_range("curl up", up_curl, " s");
    print_range("curl down", down_curl, " s");
    print_range("curl down + fsync of each file", down_curl_flushed, " s");
    print_range("up: commands / curl", up_ratio);
    print_range("down: commands / curl", down_ratio);
    print_range("down: commands / (curl + fsync)", down_flushed_ratio);
    print_range("up+down: commands / (curl up + curl down + fsync)", both_ratio);
    print_range("up+down: curl / commands (times faster)", speedup);
  }
  print_range("peak memory, upload", up_peak, " MiB");
  print_range("peak memory, download", down_peak, " MiB");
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

constexpr const char* kUsage =
    "usage: network_bench [BIG_MIB [SMALL_COUNT [HUGE_MIB [ROUNDS]]]]\n"
    "  BIG_MIB      size of the one big file, in MiB (default 512)\n"
    "  SMALL_COUNT  how many files of 64 KiB (default 200)\n"
    "  HUGE_MIB     size of the sparse huge file, in MiB; 0 leaves it out (default 4096)\n"
    "  ROUNDS       rounds of each figure, at least 1 (default 3)\n"
    "   or: network_bench serve   (a fake pinning service until standard input closes)\n";

// The argument at `index` as a whole number, `fallback` when it is not given, none (with the
// reason and the usage on standard error) when it cannot be read as one of at least `least`.
std::optional<std::size_t> number_argument(int argc, char** argv, int index, const char* name, std::size_t fallback,
                                           std::size_t least = 0) {
  if (index >= argc) return fallback;
  const std::string_view text = argv[index];
  std::size_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least) {
    const std::string floor = least > 0 ? " of at least " + std::to_string(least) : "";
    std::fprintf(stderr, "network_bench: %s must be a whole number%s, not \"%s\"\n%s", name, floor.c_str(), argv[index],
                 kUsage);
    return std::nullopt;
  }
  return value;
}

int run_rounds(std::size_t big_mib, std::size_t small_count, std::size_t huge_mib, std::size_t rounds) {
  char self[4096] = {};
  const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
  if (length <= 0) return 1;

  testing::TempFolder sources;
  const auto small = make_files(sources, "small", small_count, 64 * 1024);
  compare("(b) many small files", rounds, self, small, 64 * 1024, true);
  const auto big = make_files(sources, "big", 1, big_mib * 1024 * 1024);
  compare("(a) one big file", rounds, self, big, big_mib * 1024 * 1024, true);
  if (huge_mib > 0) {
    const std::vector<std::string> huge = {make_sparse_file(sources, "huge.bin", huge_mib * 1024 * 1024)};
    compare("(c) one huge file, the commands alone", rounds, self, huge, huge_mib * 1024 * 1024, false);
  }
  return 0;
}

int run_parent(int argc, char** argv) {
  if (argc > 5) {
    std::fprintf(stderr, "network_bench: at most four arguments, not %d\n%s", argc - 1, kUsage);
    return 2;
  }
  const auto big_mib = number_argument(argc, argv, 1, "BIG_MIB", 512);
  const auto small_count = big_mib ? number_argument(argc, argv, 2, "SMALL_COUNT", 200) : std::nullopt;
  const auto huge_mib = small_count ? number_argument(argc, argv, 3, "HUGE_MIB", 4096) : std::nullopt;
  const auto rounds = huge_mib ? number_argument(argc, argv, 4, "ROUNDS", 3, 1) : std::nullopt;
  if (!rounds) return 2;
  return run_rounds(*big_mib, *small_count, *huge_mib, *rounds);
}

}  // namespace
}  // namespace orvessa

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "child") return orvessa::run_child(argc, argv);
  if (argc > 1 && std::string(argv[1]) == "serve") return orvessa::serve();
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::fputs(orvessa::kUsage, stdout);
    return 0;
  }
  return orvessa::run_parent(argc, argv);
}
