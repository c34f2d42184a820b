#include "core/task_runtime.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include <gtest/gtest.h>

namespace orvessa {
namespace {

// Tasks that each wait until all of them are running: only a runtime that runs every task at once
// lets them finish (a fixed pool smaller than the count would leave them waiting).
TEST(TaskRuntime, RunsAnyNumberOfBlockingTasksAtOnce) {
  constexpr int kTasks = 64;
  std::mutex lock;
  std::condition_variable changed;
  int running = 0;
  std::atomic<int> finished{0};
  {
    TaskRuntime runtime;
    for (int i = 0; i < kTasks; ++i) {
      runtime.spawn([&] {
        std::unique_lock hold(lock);
        ++running;
        changed.notify_all();
        if (changed.wait_for(hold, std::chrono::seconds(20), [&] { return running == kTasks; })) ++finished;
      });
    }
    runtime.wait_idle();
  }
  EXPECT_EQ(finished.load(), kTasks);
}

TEST(TaskRuntime, WaitIdleCoversTasksStartedByTasksAndSurvivesThrowingTasks) {
  std::atomic<int> done{0};
  TaskRuntime runtime;
  for (int i = 0; i < 8; ++i) {
    runtime.spawn([&] {
      runtime.spawn([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ++done;
      });
      throw std::runtime_error("escaped");
    });
  }
  runtime.wait_idle();
  EXPECT_EQ(done.load(), 8);
  // Still usable afterwards, and finished threads are collected as new ones start.
  for (int i = 0; i < 100; ++i) runtime.spawn([&] { ++done; });
  runtime.wait_idle();
  EXPECT_EQ(done.load(), 108);
}

TEST(TaskRuntime, DestructorWaitsForRunningTasks) {
  std::atomic<bool> finished{false};
  {
    TaskRuntime runtime;
    runtime.spawn([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      finished = true;
    });
  }
  EXPECT_TRUE(finished.load());
}

}  // namespace
}  // namespace orvessa
