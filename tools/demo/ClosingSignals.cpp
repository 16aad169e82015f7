// SPDX-License-Identifier: GPL-3.0-or-later
#include "ClosingSignals.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace telefilo::demo {

namespace {

// The handler writes into end 1 and the event loop reads end 0. Both stay -1 when the pair cannot
// be made, which WatchClosingSignals checks.
int gSignalPipe[2] = {-1, -1};
volatile sig_atomic_t gReceived = 0;

// A signal handler may only do async-signal-safe work, so this just records the number and writes
// one byte. The socket is non-blocking, so a full buffer drops the byte instead of stalling the
// handler.
void OnSignal(int number) {
  gReceived = number;
  const char byte = 1;
  [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

}  // namespace

void InstallClosingSignals() {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSignalPipe) != 0) {
    return;  // the signals keep their default action
  }
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESTART resumes system calls the signal interrupts instead of failing them with EINTR.
  action.sa_flags = SA_RESTART;
  for (int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(number, &action, nullptr);
}

void WatchClosingSignals(QObject* parent, std::function<void()> onSignal) {
  if (gSignalPipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, parent);
  QObject::connect(notifier, &QSocketNotifier::activated, parent, [onSignal = std::move(onSignal)] {
    char bytes[16];
    // Draining every byte makes several quick signals one onSignal call. The non-blocking read
    // ends the loop with -1 once the buffer is empty.
    while (::read(gSignalPipe[0], bytes, sizeof bytes) > 0) {
    }
    onSignal();
  });
}

int ClosingSignalReceived() { return gReceived; }

}  // namespace telefilo::demo
