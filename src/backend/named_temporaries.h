#pragma once
// The named temporary files that this program's downloads are writing (only where the file system
// has no unnamed ones), so that quitting in the middle of a download removes them as well; an
// unnamed file goes with the program by itself.
#include <mutex>
#include <set>
#include <string>

namespace orvessa {

class NamedTemporaries {
 public:
  // Notes a file being written; false once the program is quitting, when none may be made.
  bool add(const std::string& path);
  void remove(const std::string& path);
  // Removes every file still noted and refuses new ones: the program is quitting.
  void remove_all();

 private:
  std::mutex lock_;
  std::set<std::string> paths_;  // guarded by lock_
  bool closed_ = false;          // guarded by lock_
};

}  // namespace orvessa
