#pragma once
// The platform services the plug-ins use, on GTK: dialogs and the link opener passed in, the
// windows' state read from the live GtkWindows, and the application's identity.
#include <memory>
#include <string>
#include <vector>

#include "window_shell/gtk/window.h"
#include "window_shell/shell_app.h"
#include "window_shell/shell_services.h"

namespace orvessa {

class GtkShellServices final : public ShellServices {
 public:
  // The windows list is the run's; entries whose window has been destroyed are skipped.
  GtkShellServices(const ShellApp& app, const std::vector<std::unique_ptr<ShellWindow>>& windows,
                   DialogService& dialogs, LinkOpener& links)
      : app_(app), windows_(windows), dialogs_(dialogs), links_(links) {}

  DialogService& dialogs() override { return dialogs_; }
  LinkOpener& links() override { return links_; }
  std::string app_name() const override;
  std::string app_version() const override;
  std::vector<std::string> window_labels() const override;
  std::optional<WindowState> window_state(std::string_view label) const override;
  Status toggle_maximize(std::string_view label) override;

 private:
  const ShellWindow* find(std::string_view label) const;

  const ShellApp& app_;
  const std::vector<std::unique_ptr<ShellWindow>>& windows_;
  DialogService& dialogs_;
  LinkOpener& links_;
};

}  // namespace orvessa
