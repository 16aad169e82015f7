// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliStopSignals.h"

#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "SerialPort.h"

namespace telefilo {

namespace {

volatile std::sig_atomic_t g_signal = 0;
volatile std::sig_atomic_t g_armed = 0;
volatile std::sig_atomic_t g_interrupt = 0;  // read by the port's waits
std::atomic<bool> g_stop{false};
// Set from the signal handler, so it must be free of locks.
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int number) {
  if (g_signal != 0) _exit(128 + number);
  g_signal = number;
  g_stop = true;
  if (g_armed != 0) g_interrupt = 1;
}

}  // namespace

void InstallStopSignals() {
  SerialPort::SetInterruptFlag(&g_interrupt);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no restart: a wait in poll() wakes up
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A reader that went away (list | head) makes writes fail with EPIPE: the
  // command still disconnects and ends with the output error.
  std::signal(SIGPIPE, SIG_IGN);
}

int StopSignal() { return g_signal; }

void ArmStopSignals(bool armed) {
  g_armed = armed ? 1 : 0;
  g_interrupt = armed && g_signal != 0 ? 1 : 0;
}

bool StopRequested() { return g_armed != 0 && g_signal != 0; }

const std::atomic<bool>& StopFlag() { return g_stop; }

int StatusAfterStop(int status) { return g_signal != 0 ? 128 + g_signal : status; }

}  // namespace telefilo
