// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

// A file system that never answers, as a network share whose server is
// gone: /dev/fuse is opened and mounted, and no request is ever read from
// it. Whatever touches the mount waits, until Release() ends the connection
// and everything waiting fails at once. A watchdog releases it after
// `bound`, so a test that hangs on it fails instead of hanging for good.
//
// Mounting needs a mount namespace of the process's own (see
// EnterPrivateMountNamespace), so that the mount goes with the process.
class DeadMount {
 public:
  DeadMount(const QString& point, const QByteArray& source,
            std::chrono::seconds bound = std::chrono::seconds(20)) {
    fd_ = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
      why_ = std::string("cannot open /dev/fuse: ") + std::strerror(errno);
      return;
    }
    const QByteArray options = "fd=" + QByteArray::number(fd_) +
                               ",rootmode=40000,user_id=" + QByteArray::number(::getuid()) +
                               ",group_id=" + QByteArray::number(::getgid());
    point_ = QFile::encodeName(point);
    if (::mount(source.constData(), point_.constData(), "fuse", MS_NOSUID | MS_NODEV,
                options.constData()) != 0) {
      why_ = std::string("no right to mount a FUSE file system: ") + std::strerror(errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
    mounted_ = true;
    watchdog_ = std::thread([this, bound] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!released_.wait_for(lock, bound, [this] { return fd_ < 0; })) {
        fired_ = true;
        ReleaseLocked();
      }
    });
  }

  ~DeadMount() {
    Release();
    if (watchdog_.joinable()) watchdog_.join();
  }
  DeadMount(const DeadMount&) = delete;
  DeadMount& operator=(const DeadMount&) = delete;

  bool ok() const { return mounted_; }
  const std::string& why() const { return why_; }
  // Whether the watchdog had to end it: something hung on the mount.
  bool Fired() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return fired_;
  }

  // Detaches the mount and ends the connection (everything waiting on the
  // mount fails).
  void Release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ReleaseLocked();
  }

 private:
  // Detaches first, so that whatever wakes when the connection ends finds
  // the folder under the mount point, as after a share that answered at last.
  void ReleaseLocked() {
    if (mounted_) {
      ::umount2(point_.constData(), MNT_DETACH);
      mounted_ = false;
    }
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
    released_.notify_all();
  }

  int fd_ = -1;
  QByteArray point_;
  bool mounted_ = false;
  bool fired_ = false;
  std::string why_;
  std::mutex mutex_;
  std::condition_variable released_;
  std::thread watchdog_;
};

// Puts the process into a mount namespace of its own, whose mounts no other
// process sees and which go with the process: as root, or else as root of a
// user namespace of its own. Must run before any thread starts. Returns why
// it could not, or an empty text.
inline std::string EnterPrivateMountNamespace() {
  const uid_t uid = ::getuid();
  const gid_t gid = ::getgid();
  if (::unshare(CLONE_NEWNS) != 0) {
    const int asIs = errno;
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("no mount namespace of our own: ") + std::strerror(asIs) + ", and " +
             std::strerror(errno) + " in a user namespace";
    }
    const auto write = [](const char* file, const QByteArray& text) {
      QFile out(QString::fromLatin1(file));
      return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
    };
    if (!write("/proc/self/setgroups", "deny") ||
        !write("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
        !write("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")) {
      return "cannot map the user into its user namespace";
    }
  }
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return std::string("cannot make the mounts private: ") + std::strerror(errno);
  return {};
}
