#pragma once
// Holds the page's calls of plug-in commands ("plugin:NAME|COMMAND") against the grants.
// The program's own commands never come here.
#include <string_view>

#include "backend/result.h"

namespace orvessa {

class AccessResolver {
 public:
  // Allowed: the call comes from the application's own page, the window label matches a grant's
  // window pattern, and the key is allowed and not denied. Otherwise a failure naming the command
  // and the window.
  Status check(std::string_view command_key, std::string_view window_label, bool from_local_page) const;
};

}  // namespace orvessa
