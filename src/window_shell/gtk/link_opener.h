#pragma once
// Opens an address with the system's default handler (g_app_info_launch_default_for_uri). The
// shell plug-in decides which addresses may come here.
#include "window_shell/shell_services.h"

namespace orvessa {

class GtkLinkOpener final : public LinkOpener {
 public:
  Status open(const std::string& uri) override;
};

}  // namespace orvessa
