// SPDX-License-Identifier: GPL-3.0-or-later
#include "AbortFlag.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace telefilo {

AbortFlag::AbortFlag() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

AbortFlag::~AbortFlag() {
  if (fd_ >= 0) ::close(fd_);
}

void AbortFlag::Raise() {
  raised_.store(true);
  if (fd_ < 0) return;
  const uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(fd_, &one, sizeof one);
}

void AbortFlag::Clear() {
  // Lowered first: a Raise that comes between the two steps leaves the flag
  // up, and a wait checks the flag before it sleeps.
  raised_.store(false);
  if (fd_ < 0) return;
  uint64_t count = 0;
  [[maybe_unused]] const auto read = ::read(fd_, &count, sizeof count);
}

}  // namespace telefilo
