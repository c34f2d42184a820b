#include "window_shell/access_resolver.h"

#include <string>

namespace orvessa {

// Until the grants are wired in, nothing is allowed.
Status AccessResolver::check(std::string_view command_key, std::string_view window_label, bool) const {
  return fail(std::string(command_key) + " not allowed on window " + std::string(window_label));
}

}  // namespace orvessa
