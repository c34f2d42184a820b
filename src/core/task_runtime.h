#pragma once
// The task runtime of the task commands: one thread per task, so any number of tasks run at once
// and a task that blocks on a file or the network never holds up another.
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include "core/task_spawner.h"

namespace orvessa {

class TaskRuntime final : public TaskSpawner {
 public:
  TaskRuntime() = default;
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;
  // Waits for every running task.
  ~TaskRuntime() override;

  // Starts the task on a thread of its own and returns at once. An exception escaping the task is
  // swallowed (the task frame answers its call before that). Throws std::system_error when no
  // thread can be made.
  void spawn(std::function<void()> task) override;

  // Returns once every task started so far, and every task those started, has ended.
  void wait_idle();

 private:
  struct Worker;
  void reap_finished_locked();

  std::mutex lock_;
  std::list<std::shared_ptr<Worker>> workers_;  // guarded by lock_
};

}  // namespace orvessa
