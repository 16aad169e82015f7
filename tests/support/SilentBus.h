// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A bus that takes connections and never says a word: a D-Bus daemon that
// hangs or was stopped. The socket listens; nobody accepts or answers.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QString>
#include <QTemporaryDir>
#include <cstring>

class SilentBus {
 public:
  SilentBus() {
    if (!dir_.isValid()) return;
    const QByteArray path = dir_.filePath(QStringLiteral("bus")).toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 16) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~SilentBus() {
    if (fd_ >= 0) ::close(fd_);
  }
  SilentBus(const SilentBus&) = delete;
  SilentBus& operator=(const SilentBus&) = delete;

  bool IsListening() const { return fd_ >= 0; }
  QString Address() const {
    return QStringLiteral("unix:path=%1").arg(dir_.filePath(QStringLiteral("bus")));
  }

 private:
  QTemporaryDir dir_;
  int fd_ = -1;
};
