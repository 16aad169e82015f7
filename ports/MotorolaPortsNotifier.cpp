#include "MotorolaPortsNotifier.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <QFile>
#include <QMetaObject>
#include <cerrno>
#include <cstdint>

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
// creates the node).
constexpr uint32_t kDeviceFolderChanges =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB | IN_ONLYDIR;

// Reads every pending change notice, so that the next wait sleeps again.
void DrainChanges(int changeEvent) {
  alignas(inotify_event) char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(changeEvent, buffer, sizeof buffer);
    if (got > 0) continue;
    if (got < 0 && errno == EINTR) continue;
    return;  // EAGAIN: nothing left
  }
}

}  // namespace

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

void ScanModemPorts(const PortMap& watchedKey, QString& text) {
  const std::optional<QList<PortMapValue>> values = watchedKey.Values();
  if (!values) return;
  text = ModemPortListText(*values);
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
      [delivering = delivering_, receiver = PortListReceiver, ok, list] {
        if (!delivering->load() || !receiver) return;
        try {
          receiver(ok, list);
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

  try {
    WatchedKey = std::make_unique<PortMap>(roots_);
    if (!WatchedKey->IsOpen()) {
      HandOver(false, QString());
      return;
    }
    ChangeEvent = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const bool registered =
        ChangeEvent >= 0 &&
        ::inotify_add_watch(ChangeEvent, QFile::encodeName(roots_.dev).constData(),
                            kDeviceFolderChanges) >= 0;
    if (StopRequested.load()) return;
    if (!registered || stopEvent_ < 0) {
      HandOver(false, QString());
      return;
    }
  } catch (...) {
    return;
  }

  // The first list comes after the registration, so no change falls between.
  try {
    QString text;
    ScanModemPorts(*WatchedKey, text);
    HandOver(true, text);
  } catch (...) {
  }

  QString text;
  for (;;) {
    pollfd waits[2] = {{ChangeEvent, POLLIN, 0}, {stopEvent_, POLLIN, 0}};
    const int ready = ::poll(waits, 2, -1);
    wakeUps_.fetch_add(1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return;  // the wait itself failed; retrying would spin
    }
    if (waits[1].revents != 0 || StopRequested.load()) return;
    if ((waits[0].revents & POLLIN) == 0) return;  // the change descriptor broke
    DrainChanges(ChangeEvent);
    try {
      ScanModemPorts(*WatchedKey, text);
      HandOver(true, text);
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
