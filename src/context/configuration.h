#pragma once
// The built-in configuration: the shell's configuration record filled from constants compiled into
// the program, and the texts among them that must parse.
#include <stdexcept>
#include <string>
#include <string_view>

#include "window_shell/configuration.h"

namespace orvessa {

// A parse of a built-in text that must succeed did not. Building the context fails as a whole.
class RequiredParseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  // "required parse of the WHAT \"TEXT\" failed: WHY"
  RequiredParseError(std::string_view what, std::string_view text, const std::string& why);
};

// The built-in texts that are parsed while building. Tests and the test build hand in others to
// exercise the failure path; the product always uses the defaults.
struct BuiltInTexts {
  std::string_view product_name = "Orvessa";
  std::string_view version = "0.1.0";
  std::string_view identifier = "com.kelvarn.app";
  std::string_view dev_server_address = "http://localhost:1420/";
};

// Throws RequiredParseError when the development server address does not parse.
AppConfiguration make_app_configuration(const BuiltInTexts& texts = {});

}  // namespace orvessa
