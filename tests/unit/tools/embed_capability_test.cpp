// The capability generator: config/capability.json becomes builtin_capability(), and a capability
// the program could not honour fails the build with a text naming the fault.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "support/temp_folder.h"

namespace orvessa {
namespace {

// Outcome of one generator run. The status is -1 when the process did not exit normally.
struct Generated {
  int status = -1;
  std::string output;  // the generated source, or what the generator wrote to standard error
};

// Writes the capability text into the folder and runs the generator binary, whose path is compiled
// in as ORVESSA_EMBED_CAPABILITY, through the shell with standard error sent to a file.
Generated generate(const testing::TempFolder& folder, const std::string& capability) {
  const auto input = folder.write("capability.json", capability);
  const auto output = folder.path() / "out.cpp";
  const auto errors = folder.path() / "errors.txt";
  // The folder is reused across cases, so a stale out.cpp from an earlier success is removed
  // before each run.
  std::filesystem::remove(output);
  // Each path is single-quoted so a space in the temporary folder stays inside one argument.
  const std::string command = std::string("'") + ORVESSA_EMBED_CAPABILITY + "' '" + input.string() + "' '" +
                              output.string() + "' 2>'" + errors.string() + "'";
  const int status = std::system(command.c_str());
  Generated run;
  // `std::system` returns a wait status, so the exit code is read only when `WIFEXITED` holds.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Reads the generated source on success and the error text otherwise, so assertions can print
  // whichever explains the result.
  run.output = testing::read_whole_file(run.status == 0 ? output : errors);
  return run;
}

TEST(EmbedCapability, WritesTheCapabilityAsTheBuiltInConstant) {
  const testing::TempFolder folder;
  // The description holds escaped quotes, and the window list holds a wildcard pattern that must
  // come through unchanged.
  const Generated run = generate(folder, R"({"identifier": "w", "description": "say \"hi\"", "local": true,
                                       "windows": ["main", "tool-*"], "permissions": ["fs:default"]})");
  ASSERT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Capability builtin_capability() {"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find(R"({"main", "tool-*"})"), std::string::npos) << run.output;
  // Inside the generated literal, each double quote is written as the octal escape \042.
  EXPECT_NE(run.output.find(R"("say \042hi\042")"), std::string::npos) << run.output;
}

TEST(EmbedCapability, RefusesWhatTheProgramCouldNotHonour) {
  struct Case {
    const char* capability;
    const char* error;
  };
  // Each case breaks exactly one rule: a false or missing "local", a non-text window, a non-text
  // identifier, an extra field, a non-object, or truncated JSON.
  const Case cases[] = {
      {R"({"identifier": "w", "description": "d", "local": false, "windows": [], "permissions": []})",
       "\"local\" must be true"},
      {R"({"identifier": "w", "description": "d", "windows": [], "permissions": []})", "no \"local\" field"},
      {R"({"identifier": "w", "description": "d", "local": true, "windows": ["main", 3], "permissions": []})",
       "\"windows\" is not a list of texts"},
      {R"({"identifier": 5, "description": "d", "local": true, "windows": [], "permissions": []})",
       "\"identifier\" is not a text"},
      {R"({"identifier": "w", "description": "d", "local": true, "windows": [], "permissions": [], "remote": {}})",
       "unknown field \"remote\""},
      {R"([1, 2])", "the capability is not an object"},
      {R"({"identifier": )", "parse error"},
  };
  // One folder serves every case, because `generate` overwrites the input and clears the output
  // each time.
  const testing::TempFolder folder;
  for (const Case& c : cases) {
    const Generated run = generate(folder, c.capability);
    // Every refusal, parse errors included, exits with status 1.
    EXPECT_EQ(run.status, 1) << c.capability;
    EXPECT_NE(run.output.find(c.error), std::string::npos) << c.capability << ": " << run.output;
    // `rfind` at position 0 checks that the error text begins with the generator's own prefix.
    EXPECT_EQ(run.output.rfind("orvessa_embed_capability: ", 0), 0u) << run.output;
  }
}

}  // namespace
}  // namespace orvessa
