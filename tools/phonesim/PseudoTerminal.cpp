// SPDX-License-Identifier: GPL-3.0-or-later
#include "PseudoTerminal.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace telefilo::sim {

namespace {

// Builds the exception from errno as it stands, so it has to be called straight after the failing
// call, before anything else can overwrite errno.
[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PseudoTerminal::PseudoTerminal() {
  // O_NOCTTY keeps the terminal from becoming this process's controlling terminal, and O_CLOEXEC
  // keeps the descriptor out of any child process.
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0) ThrowErrno("posix_openpt");
  try {
    if (grantpt(master_) != 0) ThrowErrno("grantpt");
    if (unlockpt(master_) != 0) ThrowErrno("unlockpt");
    char name[128];
    if (ptsname_r(master_, name, sizeof name) != 0) ThrowErrno("ptsname_r");
    slavePath_ = name;

    // Opening the slave here lets the raw settings below be applied before any client opens the
    // port.
    heldSlave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (heldSlave_ < 0) ThrowErrno("open pty slave");
    termios tio{};
    if (tcgetattr(heldSlave_, &tio) != 0) ThrowErrno("tcgetattr");
    cfmakeraw(&tio);  // a phone's modem port does not echo
    if (tcsetattr(heldSlave_, TCSANOW, &tio) != 0) ThrowErrno("tcsetattr");

    const int flags = fcntl(master_, F_GETFL);
    // A non-blocking master makes a read with nothing waiting return at once instead of stalling
    // the caller.
    if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) ThrowErrno("fcntl");
  } catch (...) {
    // HangUp skips every descriptor still at -1, so it undoes exactly what was opened before the
    // failing step.
    HangUp();
    throw;
  }
}

PseudoTerminal::PseudoTerminal(SocketPair) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) ThrowErrno("socketpair");
  master_ = fds[0];
  clientSocket_ = fds[1];
  const int flags = fcntl(master_, F_GETFL);
  if (flags < 0 || fcntl(master_, F_SETFL, flags | O_NONBLOCK) != 0) {
    // This closes the client's end too, since it has not been handed out yet.
    HangUp();
    ThrowErrno("fcntl");
  }
}

PseudoTerminal::~PseudoTerminal() { HangUp(); }

int PseudoTerminal::TakeClientSocket() {
  const int fd = clientSocket_;
  // Clearing the field hands ownership to the caller, so HangUp never closes a descriptor the
  // caller now holds, and a second call gets -1.
  clientSocket_ = -1;
  return fd;
}

bool PseudoTerminal::ClientHasUnread() const {
  if (heldSlave_ < 0) {
    // A socket's send queue holds what the far end has not read yet.
    int queued = 0;
    return master_ >= 0 && ioctl(master_, TIOCOUTQ, &queued) == 0 && queued > 0;
  }
  // Polling the slave flushes the kernel's buffer into the line's input queue
  // before it reports whether anything is waiting there.
  pollfd fd{heldSlave_, POLLIN, 0};
  // A timeout of 0 makes poll return at once; an error (-1) or no ready bytes (0) both count as
  // nothing unread.
  return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

void PseudoTerminal::HangUp() {
  if (master_ >= 0) close(master_);
  if (heldSlave_ >= 0) close(heldSlave_);
  if (clientSocket_ >= 0) close(clientSocket_);
  clientSocket_ = -1;
  master_ = -1;
  heldSlave_ = -1;
}

}  // namespace telefilo::sim
