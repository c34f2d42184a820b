#pragma once
// Where task commands run: a multi-threaded runtime that lets any number of tasks run at once.
#include <functional>

namespace orvessa {

class TaskSpawner {
 public:
  virtual ~TaskSpawner() = default;
  // Starts the task detached; nothing waits for it or cancels it.
  virtual void spawn(std::function<void()> task) = 0;
};

}  // namespace orvessa
