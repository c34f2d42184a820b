#include "window_shell/plugins/shell_plugin.h"

#include <memory>

#include "window_shell/plugins/plugin_arguments.h"

namespace orvessa {
namespace {

using namespace plugin_args;
constexpr std::string_view kName = "shell";

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return out;
}

// Accepts "http://HOST...", "https://HOST..." (scheme in any case, a non-empty host) and
// "mailto:SOMETHING"; refuses everything else, and any address holding a space or a control
// character, with a text that names the address.
Status check_openable_address(std::string_view address) {
  const auto refuse = [&] {
    return fail("only http, https and mailto addresses may be opened, not '" + std::string(address) + "'");
  };
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f) return refuse();
  }
  const auto colon = address.find(':');
  if (colon == std::string_view::npos) return refuse();
  const std::string scheme = lower(address.substr(0, colon));
  const std::string_view rest = address.substr(colon + 1);
  if (scheme == "mailto") return rest.empty() ? refuse() : Status(Done{});
  if (scheme != "http" && scheme != "https") return refuse();
  if (!rest.starts_with("//")) return refuse();
  const std::string_view authority = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
  // The host is what follows any user information; it may not be empty.
  const auto at = authority.rfind('@');
  const std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (host.empty() || host.front() == ':') return refuse();
  return Done{};
}

class ShellPlugin final : public Plugin {
 public:
  std::string_view name() const override { return kName; }
  Status initialise(const PluginSetup&) override { return Done{}; }

  void handle(PluginCall call, ShellServices& services) override {
    if (call.command != "open") {
      // execute, spawn, kill and stdin_write would run programs; this shell offers none.
      return answer(call, kName, not_implemented());
    }
    auto path = required_text(call.arguments, "path");
    if (!path) return answer(call, kName, path.failure());
    if (Status allowed = check_openable_address(path.value()); !allowed) return answer(call, kName, allowed.failure());
    Status opened = services.links().open(path.value());
    answer(call, kName, opened ? Result<nlohmann::json>(nlohmann::json(nullptr)) : opened.failure());
  }
};

}  // namespace

PluginPtr make_shell_plugin() { return std::make_unique<ShellPlugin>(); }

}  // namespace orvessa
