#pragma once
// The operating system's error text for an error code, in the form the commands answer:
// "No such file or directory (os error 2)".
#include <string>

namespace orvessa {

std::string os_error_text(int code);

}  // namespace orvessa
