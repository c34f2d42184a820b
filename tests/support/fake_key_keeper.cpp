/*
 * Stands in for a key store, with all state under one mutex. look_up counts each call and waits at
 * a gate: hold_look_ups closes it, wait_for_look_up blocks a test until some lookup waits there,
 * and release_look_ups opens it. A lookup answers with the configured failure state and text;
 * otherwise it returns the kept key as found, or a default lookup when none is kept. keep counts
 * calls and stores the key only when the configured outcome is kept; put sets the key directly.
 */
#include "support/fake_key_keeper.h"

#include <utility>

namespace orvessa::testing {

KeptKeyLookup FakeKeyKeeper::look_up() {
  std::unique_lock hold(lock_);
  ++look_ups_;
  ++waiting_;
  // Wakes wait_for_look_up, which waits for waiting_ to rise above zero.
  changed_.notify_all();
  changed_.wait(hold, [this] { return !holding_; });
  --waiting_;
  switch (closed_answer_) {
    case KeptKeyAnswer::locked: return KeptKeyLookup{closed_answer_, {}, "the collection is locked"};
    case KeptKeyAnswer::unreachable: return KeptKeyLookup{closed_answer_, {}, "Timeout was reached"};
    case KeptKeyAnswer::no_store: return KeptKeyLookup{closed_answer_, {}, "no store on the bus"};
    case KeptKeyAnswer::unreadable: return KeptKeyLookup{closed_answer_, {}, "the secret could not be read"};
    case KeptKeyAnswer::not_running:  // only a marked keeper answers so
    case KeptKeyAnswer::found:
    case KeptKeyAnswer::none_kept: break;
  }
  // not_running, found and none_kept fall through to here, so the answer depends only on whether a
  // key is kept.
  if (kept_) return KeptKeyLookup{KeptKeyAnswer::found, *kept_, {}};
  return KeptKeyLookup{};
}

KeepOutcome FakeKeyKeeper::keep(const Bytes& key) {
  std::lock_guard hold(lock_);
  ++keeps_;
  if (keeping_.answer == KeepAnswer::kept) kept_ = key;
  return keeping_;
}

void FakeKeyKeeper::answer_as(KeptKeyAnswer answer) {
  std::lock_guard hold(lock_);
  closed_answer_ = answer;
}

void FakeKeyKeeper::refuse_keeping(std::optional<std::string> text) {
  // No text resets keeping to the default KeepOutcome; a text makes later keeps refused with that
  // text.
  answer_keeping_as(text ? KeepOutcome{KeepAnswer::refused, std::move(*text)} : KeepOutcome{});
}

void FakeKeyKeeper::answer_keeping_as(KeepOutcome answer) {
  std::lock_guard hold(lock_);
  keeping_ = std::move(answer);
}

void FakeKeyKeeper::put(Bytes key) {
  std::lock_guard hold(lock_);
  kept_ = std::move(key);
}

std::optional<Bytes> FakeKeyKeeper::kept() {
  std::lock_guard hold(lock_);
  return kept_;
}

int FakeKeyKeeper::keeps() {
  std::lock_guard hold(lock_);
  return keeps_;
}

int FakeKeyKeeper::look_ups() {
  std::lock_guard hold(lock_);
  return look_ups_;
}

void FakeKeyKeeper::hold_look_ups() {
  std::lock_guard hold(lock_);
  holding_ = true;
}

void FakeKeyKeeper::wait_for_look_up() {
  std::unique_lock hold(lock_);
  changed_.wait(hold, [this] { return waiting_ > 0; });
}

void FakeKeyKeeper::release_look_ups() {
  std::lock_guard hold(lock_);
  holding_ = false;
  changed_.notify_all();
}

}  // namespace orvessa::testing
