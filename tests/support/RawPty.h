// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

// A bare pseudo-terminal: the test holds the master, the code under test
// opens the slave path as it would open a phone's modem port.
class RawPty {
 public:
  RawPty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    path_ = ::ptsname(master_);
    // Keep a slave open ourselves so the master never sees a hang-up
    // between the tests' opens and closes, and make it raw (no echo).
    keeper_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    ::tcgetattr(keeper_, &t);
    ::cfmakeraw(&t);
    ::tcsetattr(keeper_, TCSANOW, &t);
  }
  ~RawPty() {
    CloseMaster();
    if (keeper_ >= 0) ::close(keeper_);
  }

  const std::string& path() const { return path_; }
  int master() const { return master_; }

  void Send(const std::string& bytes) {
    ssize_t put = ::write(master_, bytes.data(), bytes.size());
    (void)put;
  }

  // Reads what the slave side wrote, waiting at most `ms` for `count` bytes.
  std::string Receive(size_t count, int ms = 1000) {
    std::string got;
    while (got.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, ms) <= 0) break;
      char buf[256];
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }

  // The cable is pulled: the far side goes away.
  void HangUp() {
    CloseMaster();
    if (keeper_ >= 0) ::close(keeper_);
    keeper_ = -1;
  }

 private:
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }
  int master_ = -1;
  int keeper_ = -1;
  std::string path_;
};
