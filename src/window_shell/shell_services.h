#pragma once
// The platform services a plug-in may use: native dialogs, opening a link with the system, the
// windows' current state and the application's identity. The GTK shell implements them; tests
// answer them with fakes, so the plug-ins' logic runs without a display.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace orvessa {

struct DialogFileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "txt", "png"
};

struct OpenDialogOptions {
  bool directory = false;  // choose folders instead of files
  bool multiple = false;   // allow several choices
  std::optional<std::string> title;
  std::optional<std::string> default_path;  // folder to start in, or a file to preselect
  std::vector<DialogFileFilter> filters;
};

struct SaveDialogOptions {
  std::optional<std::string> title;
  std::optional<std::string> default_path;
  std::vector<DialogFileFilter> filters;
};

enum class MessageKind { info, warning, error };
enum class MessageButtons { ok, yes_no, ok_cancel };

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  MessageKind kind = MessageKind::info;
  MessageButtons buttons = MessageButtons::ok;
  std::optional<std::string> ok_label;      // replaces "OK" / "Yes"
  std::optional<std::string> cancel_label;  // replaces "Cancel" / "No"
};

// Native dialogs. Each call shows a dialog for the window and returns at once; the answer comes
// later through `done`, on the main thread, exactly once. A picker answers nothing when the user
// cancels; a message answers true for OK/Yes and false for Cancel/No or a closed dialog.
class DialogService {
 public:
  virtual ~DialogService() = default;
  using PathsDone = std::function<void(std::optional<std::vector<std::string>>)>;
  using PathDone = std::function<void(std::optional<std::string>)>;
  using ChoiceDone = std::function<void(bool)>;

  virtual void open(std::string_view window_label, const OpenDialogOptions& options, PathsDone done) = 0;
  virtual void save(std::string_view window_label, const SaveDialogOptions& options, PathDone done) = 0;
  virtual void message(std::string_view window_label, const MessageDialogOptions& options, ChoiceDone done) = 0;
};

// Hands an address to the system's default handler (browser, mail program).
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  virtual Status open(const std::string& uri) = 0;
};

struct WindowSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

struct WindowPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// One window as it stands now. Sizes and positions are physical pixels (logical ones times
// scale_factor), as the page's APIs expect.
struct WindowState {
  std::string label;
  std::string title;
  WindowSize inner_size;
  WindowSize outer_size;
  WindowPosition inner_position;
  WindowPosition outer_position;
  double scale_factor = 1.0;
  bool focused = false;
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  bool visible = false;
  bool resizable = false;
  bool decorated = false;
  bool closable = false;
  bool maximizable = false;
  bool minimizable = false;
  bool enabled = false;
  std::string theme;  // "light" or "dark"
};

class ShellServices {
 public:
  virtual ~ShellServices() = default;

  virtual DialogService& dialogs() = 0;
  virtual LinkOpener& links() = 0;

  virtual std::string app_name() const = 0;
  virtual std::string app_version() const = 0;

  // The labels of the open windows, in creation order.
  virtual std::vector<std::string> window_labels() const = 0;
  // Nothing when no window has that label.
  virtual std::optional<WindowState> window_state(std::string_view label) const = 0;

  // Window actions the page may trigger. A shell that cannot do one answers a failure.
  virtual Status toggle_maximize(std::string_view label) {
    return fail("toggling maximize is not supported for window '" + std::string(label) + "'");
  }
  virtual Status toggle_devtools(std::string_view label) {
    return fail("developer tools are not available for window '" + std::string(label) + "'");
  }
};

}  // namespace orvessa
