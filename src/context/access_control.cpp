#include "context/access_control.h"

namespace orvessa {

AccessResolver build_access_resolver() { return AccessResolver{}; }

}  // namespace orvessa
