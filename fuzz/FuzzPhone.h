// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Link.h"
#include "Pacing.h"

namespace telefilo::fuzz {

// Drops every message; the fuzzer looks for crashes, hangs and leaks.
class SilentUser : public LinkUser {
 public:
  void ShowLinkMessage(const QString&) override {}
  void ProcessMessages() override {}
};

// The largest phone stream one input gives: it is written whole into the
// socket before the link reads.
inline constexpr std::size_t kMaxStream = 64 * 1024;

// A phone made of the fuzzer's bytes behind the link's port: the bytes wait
// in a socket, then the stream ends as a pulled cable does. The link's
// pauses and bounds shrink to a millisecond or less.
class FedPort {
 public:
  FedPort(Link& link, const uint8_t* data, std::size_t size) : link_(link) {
    Pacing::SetScale(0.00001);
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    const int buffer = 4 * kMaxStream;
    for (int fd : fds) {
      ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    }
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    size = std::min(size, kMaxStream);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fds[1], data + done, size - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::shutdown(fds[1], SHUT_WR);
    farSide_ = fds[1];
    link.port.AdoptDescriptor(fds[0]);
  }
  ~FedPort() {
    try {
      link_.port.PortClose();
    } catch (...) {
    }
    if (farSide_ >= 0) ::close(farSide_);
  }
  FedPort(const FedPort&) = delete;
  FedPort& operator=(const FedPort&) = delete;

  bool ok() const { return farSide_ >= 0; }

 private:
  Link& link_;
  int farSide_ = -1;
};

}  // namespace telefilo::fuzz
