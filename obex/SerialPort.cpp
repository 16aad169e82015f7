// SPDX-License-Identifier: GPL-3.0-or-later
#include "SerialPort.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <thread>

#include "Pacing.h"

namespace telefilo {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWriteBoundMs = 10000;
// Received bytes the port keeps between reads; far more than one answer.
constexpr qsizetype kReceiveKeep = 64 * 1024;

QString SystemReason(int error) {
  return QStringLiteral("%1: %2").arg(QString::number(error),
                                      QString::fromLocal8Bit(std::strerror(error)));
}

const volatile std::sig_atomic_t* g_interrupt = nullptr;

// A tty reports a pulled cable as EIO, ENODEV or ENXIO; a Bluetooth socket
// reports a link that dropped (the phone switched off or out of reach) as a
// reset, a time-out or a host gone down.
bool IsHangUp(int error) {
  return error == EIO || error == ENODEV || error == ENXIO || error == ECONNRESET ||
         error == ENOTCONN || error == EPIPE || error == ETIMEDOUT || error == EHOSTDOWN ||
         error == ECONNABORTED;
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// The group that owns the port, and whether a user may be told to join it:
// root's group is not for users, and tty would let them write on every
// terminal of the machine. A port of either is no phone's.
struct PortGroup {
  QString name;
  bool joinable = true;
};

PortGroup GroupOf(const QString& device) {
  struct stat info {};
  if (::stat(device.toLocal8Bit().constData(), &info) != 0) return {QStringLiteral("dialout")};
  PortGroup owner{QString::number(info.st_gid), info.st_gid != 0};
  if (const group* g = ::getgrgid(info.st_gid); g != nullptr && g->gr_name != nullptr) {
    owner.name = QString::fromLocal8Bit(g->gr_name);
  }
  if (owner.name == QLatin1String("root") || owner.name == QLatin1String("tty"))
    owner.joinable = false;
  return owner;
}

}  // namespace

SerialPort::~SerialPort() {
  if (fd_ >= 0) ::close(fd_);
}

void SerialPort::SetPortNum(const QString& device) {
  // Naming the open port again changes nothing; opening it again then says
  // that it is already open.
  if (IsOpen() && device != device_) {
    throw PortError(QStringLiteral("The port cannot be changed to %1 while %2 is open.")
                        .arg(device, device_)
                        .toStdString());
  }
  device_ = device;
}

void SerialPort::Fail(const char* step, int error) const {
  throw PortError(QStringLiteral("The port %1 failed: %2 (%3).")
                      .arg(device_, QString::fromLatin1(step), SystemReason(error))
                      .toStdString());
}

void SerialPort::Gone() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  rx_.clear();
  rxStart_ = 0;
  hungUp_ = false;
  // A port opened from a Bluetooth entry has no cable: its link dropped.
  if (device_.startsWith(QLatin1String("bt:"), Qt::CaseInsensitive)) {
    throw PortError(
        QStringLiteral("The Bluetooth link to the phone %1 was lost: the phone went out "
                       "of reach or was switched off, or its Bluetooth was turned "
                       "off. Bring the phone near, switch it and its Bluetooth on "
                       "and open the port again.")
            .arg(device_)
            .toStdString());
  }
  throw PortError(QStringLiteral("The phone's port %1 is gone: the cable was pulled or the phone "
                                 "was switched off. Reconnect the phone and open the port again.")
                      .arg(device_)
                      .toStdString());
}

void SerialPort::PortOpen() {
  if (IsOpen()) {
    throw PortError(QStringLiteral("The port %1 is already open.").arg(device_).toStdString());
  }
  if (device_.isEmpty()) throw PortError("No port has been chosen: choose the phone's port first.");

  const QByteArray path = device_.toLocal8Bit();
  const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    QString why;
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
      why = QStringLiteral(
          "Cannot open the port %1: the device does not exist (%2). Check that the "
          "phone is plugged in and choose its port again.");
    } else if (error == EACCES || error == EPERM) {
      const PortGroup group = GroupOf(device_);
      if (group.joinable) {
        why = QStringLiteral(
            "Cannot open the port %1: permission denied (%2). Your user must be in "
            "the group \"%3\" to use it: add yourself to that group (for example "
            "sudo usermod -aG %3 $USER), then log out and in again.");
      } else {
        why = QStringLiteral(
            "Cannot open the port %1: permission denied (%2). It belongs to the group "
            "\"%3\", which no user should join: use the phone's own port instead (a USB "
            "cable gives /dev/ttyACM0 or the next, Bluetooth /dev/rfcomm0 or the next).");
      }
      why = why.arg(device_, SystemReason(error), group.name);
      throw PortError(why.toStdString());
    } else if (error == EBUSY) {
      why = QStringLiteral(
          "Cannot open the port %1: it is busy (%2). Another program, often a "
          "modem manager, is using it; close that program and try again.");
    } else {
      why = QStringLiteral("Cannot open the port %1 (%2).");
    }
    throw PortError(why.arg(device_, SystemReason(error)).toStdString());
  }

  // Close again whenever a later step fails.
  auto fail = [&](const QString& text) {
    ::close(fd);
    throw PortError(text.toStdString());
  };
  auto failStep = [&](const char* step, int error) {
    fail(QStringLiteral("Cannot set up the port %1: %2 failed (%3).")
             .arg(device_, QString::fromLatin1(step), SystemReason(error)));
  };

  if (!::isatty(fd)) {
    fail(QStringLiteral("Cannot open %1: it is not a serial port.").arg(device_));
  }
  // TIOCEXCL keeps other users out, but root passes it; the advisory lock is
  // what other serial programs check as well.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    if (error == EWOULDBLOCK) {
      fail(QStringLiteral("Cannot open the port %1: it is busy. Another program, often a modem "
                          "manager, is using it; close that program and try again.")
               .arg(device_));
    }
    failStep("locking", error);
  }
  if (::ioctl(fd, TIOCEXCL) != 0) failStep("exclusive use", errno);

  termios settings{};
  if (::tcgetattr(fd, &settings) != 0) failStep("reading the settings", errno);
  ::cfmakeraw(&settings);
  settings.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  settings.c_cflag |= CS8 | CREAD | CLOCAL;
  settings.c_iflag &= ~(IXON | IXOFF | IXANY);
  settings.c_cc[VSTART] = 0;
  settings.c_cc[VSTOP] = 0;
  // With O_NONBLOCK an empty read answers EAGAIN; VMIN 1 keeps a read of 0
  // bytes meaning the far side hung up.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, B9600) != 0 || ::cfsetospeed(&settings, B9600) != 0) {
    failStep("setting 9600 baud", errno);
  }
  if (::tcsetattr(fd, TCSANOW, &settings) != 0) failStep("applying the settings", errno);

  // Do not raise DTR and RTS. A pseudo-terminal has no modem lines to lower.
  int lines = TIOCM_DTR | TIOCM_RTS;
  if (::ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) {
    failStep("lowering DTR and RTS", errno);
  }
  ::tcflush(fd, TCIOFLUSH);

  fd_ = fd;
  adopted_ = false;
  rx_.clear();
  rxStart_ = 0;
  hungUp_ = false;
}

void SerialPort::AdoptDescriptor(int fd) {
  if (IsOpen()) {
    ::close(fd);
    throw PortError(QStringLiteral("The port %1 is already open.").arg(device_).toStdString());
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  adopted_ = true;
  fd_ = fd;
  rx_.clear();
  rxStart_ = 0;
  hungUp_ = false;
}

void SerialPort::SetInterruptFlag(const volatile std::sig_atomic_t* flag) { g_interrupt = flag; }

bool SerialPort::Interrupted() { return g_interrupt != nullptr && *g_interrupt != 0; }

void SerialPort::Take(qsizetype count) {
  rxStart_ += count;
  // Taking from the front moves nothing; the taken part is dropped once it
  // is the larger half, so byte-wise reads stay linear.
  if (rxStart_ == rx_.size()) {
    rx_.clear();
    rxStart_ = 0;
  } else if (rxStart_ > 4096 && rxStart_ * 2 > rx_.size()) {
    rx_.remove(0, rxStart_);
    rxStart_ = 0;
  }
}

void SerialPort::DiscardReceived() {
  if (fd_ < 0) return;
  rx_.clear();
  rxStart_ = 0;
  // What the driver holds goes too; a pump afterwards notices a hang-up.
  for (int round = 0; round < 16; ++round) {
    Pump();
    if (rx_.isEmpty()) break;
    rx_.clear();
  }
}

QByteArray SerialPort::PeekReceived() {
  if (fd_ < 0) return {};
  Pump();
  return rx_.mid(rxStart_);
}

void SerialPort::PortClose() {
  if (fd_ < 0) return;
  const int fd = fd_;
  fd_ = -1;
  rx_.clear();
  rxStart_ = 0;
  hungUp_ = false;
  if (::close(fd) != 0 && errno != EINTR) Fail("closing", errno);
}

void SerialPort::Pump() {
  if (fd_ < 0 || hungUp_) return;
  char chunk[4096];
  while (Waiting() < kReceiveKeep) {
    const auto want = std::min<qsizetype>(sizeof chunk, kReceiveKeep - Waiting());
    const ssize_t got = ::read(fd_, chunk, static_cast<size_t>(want));
    if (got > 0) {
      rx_.append(chunk, got);
      continue;
    }
    if (got == 0) {
      hungUp_ = true;
      return;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    if (IsHangUp(errno)) {
      hungUp_ = true;
      return;
    }
    Fail("reading", errno);
  }
}

int32_t SerialPort::PortWrite(const uint8_t* data, int32_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  const auto deadline = Clock::now() + Pacing::Scaled(kWriteBoundMs);
  int32_t written = 0;
  while (written < count) {
    // A socket whose far side went away must not raise SIGPIPE.
    const auto size = static_cast<size_t>(count - written);
    const ssize_t put = adopted_ ? ::send(fd_, data + written, size, MSG_NOSIGNAL)
                                 : ::write(fd_, data + written, size);
    if (put > 0) {
      written += static_cast<int32_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      if (IsHangUp(errno)) Gone();
      Fail("writing", errno);
    }
    const int left = RemainingMs(deadline);
    if (left == 0) return 0;
    pollfd p{fd_, POLLOUT, 0};
    const int ready = ::poll(&p, 1, left);
    if (ready < 0 && errno != EINTR) Fail("waiting to write", errno);
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR)) && !(p.revents & POLLOUT)) Gone();
  }
  return written;
}

bool SerialPort::PortWriteText(const QByteArray& text) {
  return PortWrite(reinterpret_cast<const uint8_t*>(text.constData()),
                   static_cast<int32_t>(text.size())) == text.size();
}

int32_t SerialPort::PortRead(uint8_t* dest, int32_t count) {
  if (fd_ < 0 || count <= 0) return 0;
  // The per-packet path checks the count first; only ask the driver when the
  // queue cannot already serve the read.
  if (Waiting() < count) Pump();
  const auto taken = static_cast<int32_t>(std::min<qsizetype>(count, Waiting()));
  std::memcpy(dest, rx_.constData() + rxStart_, static_cast<size_t>(taken));
  Take(taken);
  return taken;
}

void SerialPort::PortReadText(QString& text) {
  text.clear();
  if (fd_ < 0) return;
  Pump();
  text = QString::fromLatin1(rx_.constData() + rxStart_, Waiting());
  rx_.clear();
  rxStart_ = 0;
}

bool SerialPort::PortReadByte(uint8_t& byte) { return PortRead(&byte, 1) == 1; }

int32_t SerialPort::PortReceivedCount() {
  if (fd_ < 0) return 0;
  Pump();
  if (Waiting() == 0 && hungUp_) Gone();
  return static_cast<int32_t>(Waiting());
}

int32_t SerialPort::PortPendingCount() {
  if (fd_ < 0 || adopted_) return 0;
  int pending = 0;
  if (::ioctl(fd_, TIOCOUTQ, &pending) != 0) {
    if (errno == ENOTTY || errno == EINVAL) return 0;  // an adopted socket may not tell
    if (IsHangUp(errno)) Gone();
    Fail("reading the output queue", errno);
  }
  return pending;
}

bool SerialPort::WaitForReceived(int32_t count, std::chrono::milliseconds bound,
                                 bool interruptible) {
  if (fd_ < 0) return false;
  const auto deadline = Clock::now() + bound;
  for (;;) {
    Pump();
    if (Waiting() >= count) return true;
    if (hungUp_) Gone();
    const int left = RemainingMs(deadline);
    if (left == 0 || (interruptible && StopAsked())) return false;
    // A Cancel wakes the wait at once; a wait that must not be cut short
    // does not listen for it.
    pollfd fds[2] = {{fd_, POLLIN, 0}, {abort_ ? abort_->WakeFd() : -1, POLLIN, 0}};
    const nfds_t count = interruptible && fds[1].fd >= 0 ? 2 : 1;
    const int ready = ::poll(fds, count, left);
    if (ready < 0 && errno != EINTR) Fail("waiting for the phone", errno);
    const pollfd& p = fds[0];
    // A hang-up without data shows up as POLLHUP; the next Pump() reads the
    // end of file or EIO and the loop raises the error.
    if (ready > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) && !(p.revents & POLLIN)) {
      hungUp_ = true;
    }
  }
}

bool SerialPort::WaitForDrain(std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  for (;;) {
    const int32_t pending = PortPendingCount();
    if (pending <= 0) return true;
    const int left = RemainingMs(deadline);
    if (left == 0 || StopAsked()) return false;
    // At 9600 baud a byte takes a little over a millisecond on the wire.
    const int needed = std::max(1, static_cast<int>(std::ceil(pending * 1.05)));
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(left, needed)));
  }
}

}  // namespace telefilo
