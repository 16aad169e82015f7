// SPDX-License-Identifier: GPL-3.0-or-later
#include "PingPong.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "PseudoTerminal.h"

namespace telefilo::bench {

namespace {

// Moves exactly `count` bytes through `fd`, waiting in poll() when it is not ready.
bool Transfer(int fd, uint8_t* data, std::size_t count, bool write) {
  // Loops until all `count` bytes have moved, because a pseudo-terminal may take or give fewer
  // bytes per call than asked.
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n =
        write ? ::write(fd, data + done, count - done) : ::read(fd, data + done, count - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
      // A descriptor that is not ready waits up to one second in poll(), then the call is retried
      // whatever poll() returned.
      pollfd p{fd, static_cast<short>(write ? POLLOUT : POLLIN), 0};
      ::poll(&p, 1, 1000);
    } else {
      // Any other result, whether an error or a read of zero bytes, ends the transfer with false.
      return false;
    }
  }
  return true;
}

}  // namespace

double PingPongMBps(std::size_t requestBytes, std::size_t answerBytes, std::size_t totalBytes) {
  sim::PseudoTerminal pty;
  const int client = ::open(pty.SlavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (client < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  const std::size_t packet = std::max(requestBytes, answerBytes);
  // At least one round; with 16 MiB in total and an 8192-byte answer this is 16777216 / 8192 =
  // 2048 rounds.
  const std::size_t rounds = std::max<std::size_t>(1, totalBytes / packet);

  // The master side mirrors each round: it reads the whole request, then writes the whole answer,
  // and stops at the first failed transfer.
  std::thread far([&] {
    std::vector<uint8_t> request(requestBytes);
    std::vector<uint8_t> answer(answerBytes, 0x5A);
    for (std::size_t i = 0; i < rounds; ++i) {
      if (!Transfer(pty.MasterFd(), request.data(), requestBytes, false)) return;
      if (!Transfer(pty.MasterFd(), answer.data(), answerBytes, true)) return;
    }
  });

  std::vector<uint8_t> request(requestBytes, 0x83);
  std::vector<uint8_t> answer(answerBytes);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < rounds; ++i) {
    if (!Transfer(client, request.data(), requestBytes, true) ||
        !Transfer(client, answer.data(), answerBytes, false)) {
      break;
    }
  }
  const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
  far.join();
  ::close(client);
  // Counts the larger side of each round, so 2048 rounds of 8192 bytes in 0.5 s give 16777216 /
  // 0.5 / 1e6 ≈ 33.6 MB/s.
  return static_cast<double>(rounds * packet) / seconds.count() / 1e6;
}

}  // namespace telefilo::bench
