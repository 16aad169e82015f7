// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>

namespace telefilo {

// The user's Cancel: a flag the link reads between its steps, raised from
// any thread. Raising it also wakes a wait on the phone at once, through an
// eventfd that the port's waits sleep on beside the line.
class AbortFlag {
 public:
  AbortFlag();
  ~AbortFlag();
  AbortFlag(const AbortFlag&) = delete;
  AbortFlag& operator=(const AbortFlag&) = delete;

  AbortFlag& operator=(bool raised) {
    if (raised) {
      Raise();
    } else {
      Clear();
    }
    return *this;
  }
  operator bool() const { return raised_.load(); }

  // Readable while the flag may be raised; -1 when no eventfd could be made
  // (the waits then notice the flag at their bound).
  int WakeFd() const { return fd_; }

 private:
  void Raise();
  void Clear();

  std::atomic<bool> raised_{false};
  int fd_ = -1;
};

}  // namespace telefilo
