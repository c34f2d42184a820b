// The application's key keeper over a credential store: the key as key text under the program's
// own item, damaged items taken as none, and the store's answers passed on.
#include "credential_key_keeper.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace orvessa {
namespace {

// Keeps values in memory, in the order a search would list them, and answers as told.
class FakeCredentialStore final : public CredentialStore {
 public:
  // Records every owner and key asked for, then answers in one of two ways. A status other than
  // `none_kept` in `answer` is returned as it stands. With `none_kept`, it scans `values` in
  // order, so each test decides which items count as damaged by where it puts them.
  StoredCredential look_up(CredentialOwner owner, const std::string& key,
                           const std::function<bool(std::string_view)>& usable) override {
    asked.push_back({owner, key});
    // Any forced answer comes back with an empty value and the set `reason`, even when `values`
    // holds usable key text. This is how the pass-on test shows that the store's status wins.
    if (answer != CredentialAnswer::none_kept) return StoredCredential{answer, {}, reason};
    // The keeper's `usable` predicate decides, and the first value it accepts is returned. With
    // {"not key text", "", "0", "0102"} only "0102" passes.
    for (const std::string& value : values)
      if (usable(value)) return StoredCredential{CredentialAnswer::found, value, {}};
    // A default-constructed result when nothing passes. The damaged-items test expects the keeper
    // to turn this into `none_kept` with an empty key.
    return StoredCredential{};
  }
  CredentialWrite store(CredentialOwner owner, const std::string& key, const std::string& value) override {
    asked.push_back({owner, key});
    // A refusing write returns the fixed reason "refused" and leaves `values` as they were. The
    // keep test checks both that reason and the earlier value.
    if (write != CredentialWriteAnswer::stored) return CredentialWrite{write, "refused"};
    // A successful write replaces every held value, so a later look-up sees only the latest key.
    values = {value};
    return CredentialWrite{};
  }

  // The name of one request. The defaulted `==` lets a whole `asked` list be compared at once.
  struct Name {
    CredentialOwner owner;
    std::string key;
    bool operator==(const Name&) const = default;
  };
  std::vector<Name> asked;
  std::vector<std::string> values;
  CredentialAnswer answer = CredentialAnswer::none_kept;  // none_kept: answer from `values`
  std::string reason;
  CredentialWriteAnswer write = CredentialWriteAnswer::stored;
};

// The item the keeper must use for both writing and reading: owned by the program and named
// "encryption_key".
const FakeCredentialStore::Name kProgramItem{CredentialOwner::program, "encryption_key"};

TEST(CredentialKeyKeeper, KeepsTheKeyAsKeyTextUnderTheProgramsOwnItem) {
  FakeCredentialStore store;
  CredentialKeyKeeper keeper(store);
  // Three bytes, with a leading zero and a high byte, stored as "00ab7f": two lowercase hex digits
  // per byte, and the leading zero is kept.
  ASSERT_EQ(keeper.keep(Bytes{0x00, 0xAB, 0x7F}).answer, KeepAnswer::kept);
  EXPECT_EQ(store.values, (std::vector<std::string>{"00ab7f"}));
  const KeptKeyLookup found = keeper.look_up();
  EXPECT_EQ(found.answer, KeptKeyAnswer::found);
  EXPECT_EQ(found.key, (Bytes{0x00, 0xAB, 0x7F}));
  // One write and one look-up, both under the program's own item.
  EXPECT_EQ(store.asked, (std::vector<FakeCredentialStore::Name>{kProgramItem, kProgramItem}));

  // Each refusing write answer maps to the KeepAnswer of the same name, and the store's reason is
  // passed on.
  for (const auto& [write, keeping] : {std::pair{CredentialWriteAnswer::refused, KeepAnswer::refused},
                                       std::pair{CredentialWriteAnswer::unreachable, KeepAnswer::unreachable}}) {
    store.write = write;
    const KeepOutcome refused = keeper.keep(Bytes{1});
    EXPECT_EQ(refused.answer, keeping);
    EXPECT_EQ(refused.reason, "refused");
    EXPECT_EQ(store.values, (std::vector<std::string>{"00ab7f"}));
  }
}

TEST(CredentialKeyKeeper, TakesTheFirstItemThatHoldsKeyTextAndDamagedOnesAsNone) {
  FakeCredentialStore store;
  CredentialKeyKeeper keeper(store);
  // Empty text, odd-length "0" and non-hex text are all passed over, so the key comes from "0102".
  store.values = {"not key text", "", "0", "0102"};
  const KeptKeyLookup found = keeper.look_up();
  EXPECT_EQ(found.answer, KeptKeyAnswer::found);
  EXPECT_EQ(found.key, (Bytes{0x01, 0x02}));

  // When no item is usable the answer is `none_kept`, never a read failure.
  store.values = {"zz", ""};
  const KeptKeyLookup none = keeper.look_up();
  EXPECT_EQ(none.answer, KeptKeyAnswer::none_kept);
  EXPECT_TRUE(none.key.empty());
}

TEST(CredentialKeyKeeper, PassesOnAStoreThatCannotBeRead) {
  struct Case {
    CredentialAnswer store;
    KeptKeyAnswer keeper;
  };
  const Case cases[] = {
      {CredentialAnswer::locked, KeptKeyAnswer::locked},
      {CredentialAnswer::no_store, KeptKeyAnswer::no_store},
      {CredentialAnswer::unreachable, KeptKeyAnswer::unreachable},
      {CredentialAnswer::unreadable, KeptKeyAnswer::unreadable},
  };
  for (const Case& c : cases) {
    FakeCredentialStore store;
    // Good key text is present, yet the key must stay empty because the store's status is what is
    // reported.
    store.values = {"0102"};
    store.answer = c.store;
    store.reason = "because";
    const KeptKeyLookup lookup = CredentialKeyKeeper(store).look_up();
    EXPECT_EQ(lookup.answer, c.keeper);
    EXPECT_EQ(lookup.reason, "because");
    EXPECT_TRUE(lookup.key.empty());
  }
}

}  // namespace
}  // namespace orvessa
