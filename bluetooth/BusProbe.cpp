// SPDX-License-Identifier: GPL-3.0-or-later
#include "BusProbe.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "Pacing.h"

namespace telefilo {

namespace {

using Clock = std::chrono::steady_clock;

// Where libdbus looks for the system bus when the environment names none.
constexpr char kDefaultSystemBus[] = "unix:path=/var/run/dbus/system_bus_socket";
// How often a wait looks at the stop flag.
constexpr int kStopLookMs = 50;

// A D-Bus address value with its %XX escapes undone.
QByteArray Unescaped(const QString& value) {
  return QByteArray::fromPercentEncoding(value.toUtf8());
}

// A socket address for one entry of a D-Bus address: "unix:path=..." or
// "unix:abstract=...". None for any other kind.
std::optional<std::pair<sockaddr_un, socklen_t>> LocalSocketOf(const QString& entry) {
  if (!entry.startsWith(QLatin1String("unix:"))) return {};
  for (const QString& pair : entry.mid(5).split(QLatin1Char(','))) {
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    if (equals < 0) continue;
    const QString key = pair.left(equals);
    const QByteArray value = Unescaped(pair.mid(equals + 1));
    const bool abstract = key == QLatin1String("abstract");
    if (key != QLatin1String("path") && !abstract) continue;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t offset = abstract ? 1 : 0;  // an abstract name starts with a NUL
    if (value.isEmpty() ||
        offset + static_cast<std::size_t>(value.size()) >= sizeof address.sun_path)
      return {};
    std::memcpy(address.sun_path + offset, value.constData(),
                static_cast<std::size_t>(value.size()));
    const auto size =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset +
                               static_cast<std::size_t>(value.size()) + (abstract ? 0 : 1));
    return std::pair{address, size};
  }
  return {};
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Waits for `events` on `fd` until `deadline`; false when they did not come.
bool WaitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>* stop) {
  for (;;) {
    if (stop != nullptr && stop->load()) return false;
    const int left = RemainingMs(deadline);
    pollfd p{fd, events, 0};
    const int ready = ::poll(&p, 1, std::min(left, kStopLookMs));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return false;
    if (ready > 0) return (p.revents & events) != 0;
    if (left == 0) return false;
  }
}

// How a server on a local socket takes a connection.
enum class Reply { NoConnection, Answered, Silent };

// Connects to the socket and says a bare AUTH; whether the server answers
// with a line (it lists the ways it takes, or takes one) before `deadline`.
Reply Answers(const sockaddr_un& address, socklen_t size, Clock::time_point deadline,
              const std::atomic<bool>* stop) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return Reply::NoConnection;
  Reply reply = Reply::NoConnection;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0 ||
      (errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline, stop))) {
    reply = Reply::Silent;
    // A NUL byte opens the conversation; the line asks for the ways to log in.
    static constexpr char kHello[] = "\0AUTH\r\n";
    constexpr std::size_t kHelloSize = sizeof kHello - 1;
    char byte = 0;
    if (::send(fd, kHello, kHelloSize, MSG_NOSIGNAL) == static_cast<ssize_t>(kHelloSize) &&
        WaitFor(fd, POLLIN, deadline, stop) && ::recv(fd, &byte, 1, 0) == 1)
      reply = Reply::Answered;
  }
  ::close(fd);
  return reply;
}

}  // namespace

bool BusAnswers(const QString& address, int boundMs, const std::atomic<bool>* stop) {
  QString text = address;
  if (text.isEmpty()) text = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
  if (text.isEmpty()) text = QString::fromLatin1(kDefaultSystemBus);
  const auto deadline = Clock::now() + Pacing::Scaled(boundMs);
  // The entries are tried in order, as the bus library does: it keeps the
  // first that takes the connection, whether or not it ever answers.
  for (const QString& entry : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
    const auto local = LocalSocketOf(entry);
    if (!local) return true;  // not a kind tried here: the bus library's own
    const Reply reply = Answers(local->first, local->second, deadline, stop);
    if (reply != Reply::NoConnection) return reply == Reply::Answered;
  }
  return false;
}

}  // namespace telefilo
