// The note that this installation keeps its key: where it lives by the environment, and a keeping
// that cannot be noted is not taken as done.
#include "backend/kept_key_marker.h"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "backend/app_state.h"
#include "support/fake_key_keeper.h"
#include "support/temp_folder.h"

namespace orvessa {
namespace {

// Sets or clears one environment variable for the scope, restoring it after.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(KeptKeyMarker, LivesInTheStateFolderUnderTheApplicationIdentifier) {
  struct Case {
    const char* state_home;
    const char* home;
    std::optional<std::string> path;
  };
  const Case cases[] = {
      {"/state", "/home/u", "/state/com.kelvarn.app/encryption-key-kept"},
      {nullptr, "/home/u", "/home/u/.local/state/com.kelvarn.app/encryption-key-kept"},
      {"relative/state", "/home/u", "/home/u/.local/state/com.kelvarn.app/encryption-key-kept"},
      {"", "/home/u", "/home/u/.local/state/com.kelvarn.app/encryption-key-kept"},
      {nullptr, nullptr, std::nullopt},
      {nullptr, "", std::nullopt},
  };
  for (const Case& c : cases) {
    const ScopedVariable state_home("XDG_STATE_HOME", c.state_home);
    const ScopedVariable home("HOME", c.home);
    const auto path = kept_key_marker_path("com.kelvarn.app");
    EXPECT_EQ(path ? std::optional(path->string()) : std::nullopt, c.path)
        << (c.state_home ? c.state_home : "(unset)") << ", " << (c.home ? c.home : "(unset)");
  }
}

TEST(KeptKeyMarker, AKeyWhoseKeepingCannotBeNotedIsNotKeptAndTheStoreStaysAsItWas) {
  testing::TempFolder folder;
  const auto blocker = folder.write("state", "a file where the folder would go");
  testing::FakeKeyKeeper store;
  store.put(Bytes(32, 1));
  MarkedKeyKeeper keeper(store, blocker / "com.kelvarn.app" / "encryption-key-kept");
  const KeepOutcome unnoted = keeper.keep(Bytes(32, 3));
  EXPECT_EQ(unnoted.answer, KeepAnswer::unnoted);
  EXPECT_EQ(unnoted.reason.rfind(blocker.string(), 0), 0u) << unnoted.reason;
  EXPECT_EQ(store.kept(), Bytes(32, 1)) << "the store was not asked";
  EXPECT_EQ(store.keeps(), 0);

  // An import: refused with the reason, neither the held nor the kept key changes.
  AppState state;
  state.encryption_key = Bytes(32, 1);
  const auto imported = import_kept_encryption_key(state, keeper, Bytes(32, 4));
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error().rfind("The imported key was not kept: the note that this installation keeps its key "
                                   "could not be written (" +
                                       blocker.string(),
                                   0),
            0u)
      << imported.error();
  EXPECT_NE(imported.error().find("); make its folder writable, then import it again"), std::string::npos);
  EXPECT_EQ(state.encryption_key, Bytes(32, 1));
  EXPECT_EQ(store.kept(), Bytes(32, 1));

  // A key the store keeps is noted by the next look-up that finds it (kept by an older version).
  const auto marker = folder.path() / "state-ok" / "com.kelvarn.app" / "encryption-key-kept";
  MarkedKeyKeeper repaired(store, marker);
  EXPECT_EQ(repaired.look_up().answer, KeptKeyAnswer::found);
  EXPECT_EQ(testing::read_whole_file(marker),
            "This installation keeps its encryption key in the system's credential store.\n");
  store.answer_as(KeptKeyAnswer::no_store);
  EXPECT_EQ(repaired.look_up().answer, KeptKeyAnswer::not_running);
}

}  // namespace
}  // namespace orvessa
