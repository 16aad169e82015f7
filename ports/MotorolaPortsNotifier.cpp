// SPDX-License-Identifier: GPL-3.0-or-later
#include "MotorolaPortsNotifier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QMetaObject>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace telefilo {

namespace {

// Upper-cases the ASCII letters a to z and nothing else.
QString AsciiUpper(QString name) {
  for (QChar& c : name) {
    if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 'a' + 'A');
  }
  return name;
}

// What changes the device folder: a node appears or goes, or is renamed, or
// gets its owner and mode (udev sets the group a moment after the kernel
// creates the node). The folder itself going away or moving ends the watch.
constexpr uint32_t kDeviceFolderChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                          IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Reads every pending change notice, so that the next wait sleeps again.
// Returns false when the watch on the folder is gone (the folder was
// deleted, moved or unmounted, or the notices cannot be read): no change
// would ever be reported again.
bool DrainChanges(int changeEvent, int watch, const QByteArray& folder) {
  alignas(inotify_event) char buffer[4096];
  bool overflowed = false;
  for (;;) {
    const ssize_t got = ::read(changeEvent, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && errno == EAGAIN) break;
    if (got <= 0) return false;
    const ChangeNotices notices = ReadChangeNotices(buffer, static_cast<std::size_t>(got));
    if (notices.watchGone) return false;
    overflowed = overflowed || notices.overflowed;
  }
  // Notices were lost, perhaps the one that says the watch ended: the folder
  // is still watched when adding the watch again yields the same one.
  if (overflowed)
    return ::inotify_add_watch(changeEvent, folder.constData(), kDeviceFolderChanges) == watch;
  return true;
}

}  // namespace

ChangeNotices ReadChangeNotices(const char* data, std::size_t size) {
  ChangeNotices notices;
  std::size_t at = 0;
  while (size - at >= sizeof(inotify_event)) {
    inotify_event event;
    std::memcpy(&event, data + at, sizeof event);
    if (event.mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
      notices.watchGone = true;
    if (event.mask & IN_Q_OVERFLOW) notices.overflowed = true;
    if (event.len > size - at - sizeof event) break;  // cut short: the rest is unknown
    at += sizeof event + event.len;
  }
  if (at != size) notices.overflowed = true;  // a part could not be read
  return notices;
}

QString ModemPortListText(const QList<PortMapValue>& values) {
  QString text;
  for (const PortMapValue& value : values) {
    const QString name = AsciiUpper(value.name);
    const QString line = name + QLatin1Char('=') + value.data + QStringLiteral("\r\n");
    if (name.contains(QLatin1String("USBSER"))) text += line;
    if (name.contains(QLatin1String("BTHMODEM"))) text += line;
  }
  if (!text.isEmpty() && text.back() == QLatin1Char('\n')) text.chop(2);
  return text;
}

bool ScanModemPorts(const PortMap& watchedKey, QString& text) {
  const std::optional<QList<PortMapValue>> values = watchedKey.Values();
  if (!values) return false;
  text = ModemPortListText(*values);
  return true;
}

QList<ModemPort> ParsePortList(const QString& text) {
  QList<ModemPort> ports;
  if (text.isEmpty()) return ports;
  for (const QString& line : text.split(QStringLiteral("\r\n"))) {
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    ports.append({line.left(equals < 0 ? 0 : equals), line.mid(equals + 1)});
  }
  return ports;
}

PortWatcher::PortWatcher(const PortMapRoots& roots, QObject* context, PortListCallback receiver)
    : roots_(roots),
      context_(context),
      PortListReceiver(std::move(receiver)),
      delivering_(std::make_shared<std::atomic<bool>>(true)) {
  stopEvent_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  thread_ = std::thread([this] { Run(); });
}

PortWatcher::~PortWatcher() {
  Stop();
  if (ChangeEvent >= 0) ::close(ChangeEvent);
  if (stopEvent_ >= 0) ::close(stopEvent_);
}

void PortWatcher::Stop() {
  delivering_->store(false);
  StopRequested.store(true);
  if (stopEvent_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t put = ::write(stopEvent_, &one, sizeof one);
  }
  if (thread_.joinable()) thread_.join();
}

void PortWatcher::HandOver(bool ok, const QString& list) {
  if (StopRequested.load() || context_ == nullptr) return;
  QMetaObject::invokeMethod(
      context_,
      [delivering = delivering_, receiver = PortListReceiver, ok, ports = ParsePortList(list)] {
        if (!delivering->load() || !receiver) return;
        try {
          receiver(ok, ports);
        } catch (...) {
          // A list that cannot be shown is dropped; the next change brings another.
        }
      },
      Qt::QueuedConnection);
  handedOver_.fetch_add(1);
}

void PortWatcher::Run() {
  struct EndMark {
    std::atomic<bool>& ended;
    ~EndMark() { ended.store(true); }
  } endMark{ended_};
  // Nothing may leave the thread: an error there would end the program.
  try {
    Watch();
  } catch (...) {
  }
}

void PortWatcher::Watch() {
  const QByteArray folder = QFile::encodeName(roots_.dev);
  int watch = -1;
  try {
    WatchedKey = std::make_unique<PortMap>(roots_);
    if (!WatchedKey->IsOpen()) {
      HandOver(false, QString());
      return;
    }
    ChangeEvent = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (ChangeEvent >= 0)
      watch = ::inotify_add_watch(ChangeEvent, folder.constData(), kDeviceFolderChanges);
    const bool registered = watch >= 0;
    if (StopRequested.load()) return;
    if (!registered || stopEvent_ < 0) {
      HandOver(false, QString());
      return;
    }
  } catch (...) {
    return;
  }

  // The first list comes after the registration, so no change falls between.
  // The last list handed over: a rescan that finds the same ports (another
  // device came or went in <dev>) hands nothing over, so the box keeps the
  // user's pick and its state.
  std::optional<QString> handedOver;
  try {
    QString text;
    ScanModemPorts(*WatchedKey, text);
    scans_.fetch_add(1);
    HandOver(true, text);
    handedOver = text;
  } catch (...) {
  }

  QString text;
  for (;;) {
    pollfd waits[2] = {{ChangeEvent, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    const int ready = ::poll(waits, 2, -1);
    wakeUps_.fetch_add(1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready >= 0 && (waits[1].revents != 0 || StopRequested.load())) return;
    // A wait that failed, a change descriptor that broke or a watch that
    // ended would leave a list that never changes again: the map can no
    // longer be watched, which the window is told as at the start.
    if (ready < 0 || (waits[0].revents & POLLIN) == 0 ||
        !DrainChanges(ChangeEvent, watch, folder)) {
      HandOver(false, QString());
      return;
    }
    try {
      // A map that cannot be read this time (the process is out of
      // descriptors, say) hands nothing over: an empty or old list would
      // take ports from the box that are there. The next change rescans.
      const bool read = ScanModemPorts(*WatchedKey, text);
      scans_.fetch_add(1);
      if (read && text != handedOver) {
        HandOver(true, text);
        handedOver = text;
      }
    } catch (...) {
      // The next change brings the next scan.
    }
  }
}

std::unique_ptr<PortWatcher> StartPortWatcher(const PortMapRoots& roots, QObject* context,
                                              PortListCallback receiver) {
  return std::make_unique<PortWatcher>(roots, context, std::move(receiver));
}

void StopPortWatcher(std::unique_ptr<PortWatcher>& watcher) {
  if (watcher) watcher->Stop();
  watcher.reset();
}

}  // namespace telefilo
