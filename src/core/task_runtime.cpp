#include "core/task_runtime.h"

#include <atomic>
#include <utility>

namespace orvessa {

struct TaskRuntime::Worker {
  std::thread thread;
  std::atomic<bool> finished{false};
};

TaskRuntime::~TaskRuntime() { wait_idle(); }

void TaskRuntime::spawn(std::function<void()> task) {
  auto worker = std::make_shared<Worker>();
  std::lock_guard hold(lock_);
  reap_finished_locked();
  // Made under the lock, so wait_idle never sees a record whose thread is not yet set. The thread
  // keeps its own reference to the record, so the flag it sets outlives any list.
  worker->thread = std::thread([worker_ref = worker, body = std::move(task)]() mutable {
    try {
      body();
    } catch (...) {
      // The task frame answers its call before any exception gets here; nothing else to do.
    }
    body = nullptr;
    worker_ref->finished.store(true, std::memory_order_release);
  });
  workers_.push_back(std::move(worker));
}

void TaskRuntime::reap_finished_locked() {
  for (auto it = workers_.begin(); it != workers_.end();) {
    Worker& worker = **it;
    if (worker.finished.load(std::memory_order_acquire) && worker.thread.joinable()) {
      worker.thread.join();  // the thread has finished its work; this only collects it
      it = workers_.erase(it);
    } else {
      ++it;
    }
  }
}

void TaskRuntime::wait_idle() {
  for (;;) {
    std::list<std::shared_ptr<Worker>> running;
    {
      std::lock_guard hold(lock_);
      running.swap(workers_);
    }
    if (running.empty()) return;
    for (auto& worker : running) {
      if (worker->thread.joinable()) worker->thread.join();
    }
  }
}

}  // namespace orvessa
