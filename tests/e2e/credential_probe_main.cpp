// Stores one value through the shell's credential store, as the key keeper keeps a key, and prints
// what the store answered and how long it took: "<answer> <seconds>: <reason>". The keyring tests
// run it against a keyring that does not answer, to see the bound on a write hold.
#include <chrono>
#include <cstdio>

#include "window_shell/platform.h"

namespace {

const char* name_of(orvessa::CredentialWriteAnswer answer) {
  switch (answer) {
    case orvessa::CredentialWriteAnswer::stored: return "stored";
    case orvessa::CredentialWriteAnswer::refused: return "refused";
    case orvessa::CredentialWriteAnswer::unreachable: return "unreachable";
  }
  return "?";
}

}  // namespace

int main() {
  const auto store = orvessa::make_credential_store();
  const auto started = std::chrono::steady_clock::now();
  const auto written = store->store(orvessa::CredentialOwner::program, "probe", "a value of the probe");
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  std::printf("%s %.1f: %s\n", name_of(written.answer), took.count(), written.reason.c_str());
  return 0;
}
