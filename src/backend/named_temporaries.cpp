/*
 * Keeps, under one mutex, the set of paths being written, so that remove_all can unlink each one
 * and then refuse any later path.
 */
#include "backend/named_temporaries.h"

#include <unistd.h>

namespace orvessa {

bool NamedTemporaries::add(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  if (closed_) return false;
  paths_.insert(path);
  return true;
}

void NamedTemporaries::remove(const std::string& path) {
  std::lock_guard<std::mutex> hold(lock_);
  paths_.erase(path);
}

void NamedTemporaries::remove_all() {
  std::lock_guard<std::mutex> hold(lock_);
  closed_ = true;
  // A failed unlink is ignored; the set is emptied either way.
  for (const auto& path : paths_) ::unlink(path.c_str());
  paths_.clear();
}

}  // namespace orvessa
