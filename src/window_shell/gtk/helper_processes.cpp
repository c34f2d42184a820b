#include "window_shell/gtk/helper_processes.h"

#include <glib.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace orvessa {
namespace {

// Short names (at most 15 characters, as the kernel keeps them) of the programs WebKit starts.
bool is_helper_name(std::string_view name) {
  constexpr std::array<std::string_view, 3> others{"bwrap", "xdg-dbus-proxy", "WebKitGPUProces"};
  if (name.starts_with("WebKit")) return true;
  for (std::string_view other : others)
    if (name == other) return true;
  return false;
}

// One line of /proc/PID/stat: "PID (NAME) STATE PPID ..."; the name may hold spaces and parentheses.
bool is_live_helper_child(const std::string& stat, pid_t parent) {
  const auto open = stat.find('(');
  const auto close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open || close + 4 >= stat.size()) return false;
  const char state = stat[close + 2];
  if (state == 'Z' || state == 'X') return false;  // ended, waiting to be reaped
  pid_t parent_of = 0;
  const char* first = stat.data() + close + 4;
  if (std::from_chars(first, stat.data() + stat.size(), parent_of).ec != std::errc{}) return false;
  return parent_of == parent && is_helper_name(std::string_view(stat).substr(open + 1, close - open - 1));
}

bool any_helper_child() {
  const pid_t self = getpid();
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream file(entry.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (is_live_helper_child(stat, self)) return true;
  }
  return false;
}

}  // namespace

void wait_for_helper_processes(std::chrono::milliseconds limit) {
  const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(limit.count()) * 1000;
  while (any_helper_child() && g_get_monotonic_time() < deadline) {
    // The loop carries WebKit's last messages to its helpers and reaps the ones that ended.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    g_usleep(2000);
  }
}

}  // namespace orvessa
