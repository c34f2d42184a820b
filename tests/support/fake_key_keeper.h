#pragma once
// A key store in memory that can be told to answer as a locked, silent or absent store or one
// whose kept secret cannot be read, to refuse keeping or not answer to it, and to hold its
// look-ups until released (to show what does not wait for the store).
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include "backend/key_keeper.h"

namespace orvessa::testing {

class FakeKeyKeeper final : public KeyKeeper {
 public:
  KeptKeyLookup look_up() override;
  KeepOutcome keep(const Bytes& key) override;

  // How the next look-ups answer when the store is not open: locked, unreachable, unreadable or
  // no_store; none_kept (the default) opens it again, and it then answers found or none_kept by
  // what it keeps.
  void answer_as(KeptKeyAnswer answer);
  void refuse_keeping(std::optional<std::string> text);  // nothing: accepts again
  void answer_keeping_as(KeepOutcome answer);            // a failing answer: nothing is kept
  void put(Bytes key);                                   // as if an earlier run had kept it
  std::optional<Bytes> kept();
  int keeps();
  int look_ups();

  // Look-ups started from now on wait until release_look_ups(); wait_for_look_up() returns once
  // one is waiting.
  void hold_look_ups();
  void wait_for_look_up();
  void release_look_ups();

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::optional<Bytes> kept_;
  KeptKeyAnswer closed_answer_ = KeptKeyAnswer::none_kept;
  KeepOutcome keeping_;
  int keeps_ = 0;
  int look_ups_ = 0;
  bool holding_ = false;
  int waiting_ = 0;
};

}  // namespace orvessa::testing
