// SPDX-License-Identifier: GPL-3.0-or-later
#include "BluetoothLink.h"

#include <bluetooth/bluetooth.h>
#include <bluetooth/rfcomm.h>
#include <bluetooth/sdp.h>
#include <bluetooth/sdp_lib.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "Pacing.h"

namespace telefilo {

namespace {

using Clock = std::chrono::steady_clock;

// Gives the errno number, a colon, and the strerror text.
QString SystemReason(int error) {
  return QStringLiteral("%1: %2").arg(QString::number(error),
                                      QString::fromLocal8Bit(std::strerror(error)));
}

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Clamped at 0, so a deadline that has passed makes poll() return at once instead of waiting
  // forever.
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// How often a wait looks at the stop flag.
constexpr int kStopLookMs = 50;

// A null stop pointer means the wait cannot be cancelled.
bool Stopped(const std::atomic<bool>* stop) { return stop != nullptr && stop->load(); }

// Waits for `events` on `fd` until `deadline`; 0 when they came, else the
// reason (ETIMEDOUT when the time passed, ECANCELED when *stop was raised).
int WaitFor(int fd, short events, Clock::time_point deadline, const std::atomic<bool>* stop) {
  for (;;) {
    if (Stopped(stop)) return ECANCELED;
    const int left = RemainingMs(deadline);
    pollfd p{fd, events, 0};
    // With a stop flag, poll() waits at most 50 ms at a time, so a raised flag is seen within
    // about that long. Without one, it waits the whole remaining time.
    const int ready = ::poll(&p, 1, stop != nullptr ? std::min(left, kStopLookMs) : left);
    // A signal restarts the wait with the time left; other poll() errors are returned as they are.
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return errno;
    if (ready > 0) return 0;
    // A poll() that returned nothing early leaves time on the clock, so the loop goes on.
    if (RemainingMs(deadline) == 0) return ETIMEDOUT;
  }
}

// Waits for a non-blocking connect to end; 0 when it succeeded.
int FinishConnect(int fd, Clock::time_point deadline, const std::atomic<bool>* stop) {
  // A non-blocking connect reports being done by becoming writable, whether it succeeded or not.
  if (const int waited = WaitFor(fd, POLLOUT, deadline, stop); waited != 0) return waited;
  int error = 0;
  socklen_t size = sizeof error;
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  // SO_ERROR holds the outcome of the connect: 0 on success, else its errno.
  return error;
}

bdaddr_t AddressOf(const QString& address) {
  bdaddr_t bdaddr{};
  str2ba(address.toLatin1().constData(), &bdaddr);
  return bdaddr;
}

struct SdpAnswer {
  bool done = false;
  uint8_t type = 0;
  QByteArray bytes;
};

// The most of an answer that is looked at; a record is a few hundred bytes.
constexpr std::size_t kMaxSdpAnswer = 64 * 1024;

// Sets done even when no response buffer came, so the wait loop ends. At most 64 KiB of the
// response is kept.
void TakeSdpAnswer(uint8_t type, uint16_t, uint8_t* rsp, size_t size, void* udata) {
  auto* answer = static_cast<SdpAnswer*>(udata);
  answer->done = true;
  answer->type = type;
  if (rsp != nullptr)
    answer->bytes = QByteArray(reinterpret_cast<const char*>(rsp),
                               static_cast<qsizetype>(std::min(size, kMaxSdpAnswer)));
}

struct SdpSession {
  sdp_session_t* session = nullptr;
  // Closes the session on every return path of the caller.
  ~SdpSession() {
    if (session != nullptr) sdp_close(session);
  }
};

// Asks for the records of `service`; 0 with `records` set (empty when the
// phone has no such record), else the reason.
int AskService(sdp_session_t* session, PhoneService service, QByteArray& records,
               const std::atomic<bool>* stop) {
  SdpAnswer answer;
  sdp_set_notify(session, TakeSdpAnswer, &answer);
  uuid_t uuid;
  sdp_uuid16_create(&uuid, ServiceClassOf(service));
  // Together with SDP_ATTR_REQ_RANGE, asks for every attribute id from 0 through 0xFFFF.
  uint32_t range = 0x0000FFFF;
  sdp_list_t* search = sdp_list_append(nullptr, &uuid);
  sdp_list_t* attributes = sdp_list_append(nullptr, &range);
  const int sent = sdp_service_search_attr_async(session, search, SDP_ATTR_REQ_RANGE, attributes);
  // errno is saved before the list frees can overwrite it; EIO stands in when it was 0.
  const int sendError = errno;
  sdp_list_free(search, nullptr);
  sdp_list_free(attributes, nullptr);
  if (sent != 0) return sendError != 0 ? sendError : EIO;
  // One deadline covers the whole answer, however many sdp_process() rounds it takes.
  const auto deadline = Clock::now() + Pacing::Scaled(kSdpAnswerMs);
  const int fd = sdp_get_socket(session);
  while (!answer.done) {
    if (const int waited = WaitFor(fd, POLLIN, deadline, stop); waited != 0) return waited;
    // A failure after the callback has already fired still counts as an answer.
    if (sdp_process(session) != 0 && !answer.done) return errno != 0 ? errno : EIO;
  }
  records.clear();
  // Any response type other than a search-attribute response leaves the records empty, and the
  // service counts as absent.
  if (answer.type == SDP_SVC_SEARCH_ATTR_RSP) records = answer.bytes;
  return 0;
}

// The order matters: when no channel is given, the first service here that has a channel is
// chosen.
constexpr PhoneService kServices[] = {PhoneService::FileTransfer, PhoneService::DialUp,
                                      PhoneService::SerialPort};

// Reaches the phone's SDP server; 0 when it is reached, else the reason.
int ReachSdp(SdpSession& sdp, const bdaddr_t& remote, const std::atomic<bool>* stop) {
  const bdaddr_t any{};
  // errno is cleared, so a null session with errno left unset maps to EIO.
  errno = 0;
  sdp.session = sdp_connect(&any, &remote, SDP_NON_BLOCKING);
  if (sdp.session == nullptr) return errno != 0 ? errno : EIO;
  return FinishConnect(sdp_get_socket(sdp.session), Clock::now() + Pacing::Scaled(kSdpConnectMs),
                       stop);
}

}  // namespace

std::optional<PhoneService> ServiceOnChannel(
    const QList<std::pair<PhoneService, QByteArray>>& answers, int channel) {
  for (const auto& [service, records] : answers) {
    // Returns the first service whose records name `channel`, or nothing when none does.
    if (RfcommChannelOf(records) == channel) return service;
  }
  return {};
}

QString BluetoothConnection::PortName(const QString& address) const {
  // Gives the adapter-independent port name followed by "/channel".
  return QStringLiteral("%1/%2").arg(BluetoothPortName(address), QString::number(channel));
}

QString BluetoothFailure(const QString& address, int error) {
  QString text;
  // Groups errno values by what the user can do about them. ECANCELED and any unlisted value fall
  // to the generic text. %1 is the address, %2 the system reason.
  switch (error) {
    case EHOSTUNREACH:
    case ENETDOWN:
    case ENETUNREACH:
    case ENODEV:
    case EADDRNOTAVAIL:
      text = QStringLiteral(
          "Cannot reach the phone %1: this computer's Bluetooth adapter is off or missing (%2). "
          "Switch Bluetooth on in the desktop's settings (or with bluetoothctl power on) and "
          "try again.");
      break;
    case EHOSTDOWN:
    case ETIMEDOUT:
      text = QStringLiteral(
          "Cannot reach the phone %1: it is out of reach or switched off (%2). Bring it "
          "near, switch it and its Bluetooth on and try again.");
      break;
    case ECONNREFUSED:
      text = QStringLiteral(
          "The phone %1 refused the connection (%2). Accept it on the phone if it asks, "
          "and check that the phone is still paired with this computer.");
      break;
    case EACCES:
    case EPERM:
    case ECONNRESET:
    case EKEYREJECTED:
      text = QStringLiteral(
          "The phone %1 did not let this computer in (%2): it is not paired with it. Pair "
          "it in the desktop's Bluetooth settings or with bluetoothctl, then try again.");
      break;
    case EAFNOSUPPORT:
    case EPROTONOSUPPORT:
    case ESOCKTNOSUPPORT:
      text = QStringLiteral(
          "Cannot reach the phone %1: this computer has no Bluetooth support (%2). Install "
          "and start BlueZ, or use a cable.");
      break;
    default:
      text = QStringLiteral("Cannot connect to the phone %1 (%2).");
      break;
  }
  return text.arg(address, SystemReason(error));
}

BluetoothConnection ConnectBluetooth(const BluetoothTarget& target, const std::atomic<bool>* stop) {
  BluetoothConnection result;
  const bdaddr_t remote = AddressOf(target.address);
  result.channel = target.channel;

  // Given channel: SDP failures other than a stop are ignored and `service` stays empty. The
  // lookup stops at the first failed query, and the channel is tried either way.
  if (result.channel != 0) {
    // The channel given may be the File Transfer one, where an AT command
    // would be taken for the head of a packet: SDP tells which service it is.
    // A phone whose SDP cannot be read is still tried on the channel.
    SdpSession sdp;
    int failed = ReachSdp(sdp, remote, stop);
    QList<std::pair<PhoneService, QByteArray>> answers;
    for (PhoneService service : kServices) {
      if (failed != 0) break;
      QByteArray records;
      failed = AskService(sdp.session, service, records, stop);
      answers.append({service, records});
    }
    // A stop raised during SDP ends the whole connect, and no socket is opened.
    if (failed == ECANCELED) {
      result.error = BluetoothFailure(target.address, failed);
      return result;
    }
    if (failed == 0) result.service = ServiceOnChannel(answers, result.channel);
  } else {
    SdpSession sdp;
    if (const int failed = ReachSdp(sdp, remote, stop); failed != 0) {
      result.error = BluetoothFailure(target.address, failed);
      return result;
    }
    for (PhoneService service : kServices) {
      QByteArray records;
      if (const int failed = AskService(sdp.session, service, records, stop); failed != 0) {
        result.error = BluetoothFailure(target.address, failed);
        return result;
      }
      // A record without an RFCOMM channel reads as 0, and the next service is asked.
      if (const int channel = RfcommChannelOf(records).value_or(0); channel != 0) {
        result.channel = channel;
        result.service = service;
        break;
      }
    }
    if (result.channel == 0) {
      result.error = QStringLiteral(
                         "The phone %1 offers none of the services the program uses (OBEX "
                         "File Transfer, Dial-up Networking, Serial Port). Switch them on in "
                         "the phone's Bluetooth settings if it has them.")
                         .arg(target.address);
      return result;
    }
  }

  // A non-blocking socket lets the connect be waited on with the stop checks and a scaled
  // deadline.
  const int fd = ::socket(AF_BLUETOOTH, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, BTPROTO_RFCOMM);
  if (fd < 0) {
    result.error = BluetoothFailure(target.address, errno);
    return result;
  }
  sockaddr_rc address{};
  address.rc_family = AF_BLUETOOTH;
  address.rc_bdaddr = remote;
  address.rc_channel = static_cast<uint8_t>(result.channel);
  int failed = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // EINPROGRESS is waited out; any other connect error fails at once.
    failed = errno == EINPROGRESS
                 ? FinishConnect(fd, Clock::now() + Pacing::Scaled(kRfcommConnectMs), stop)
                 : errno;
  }
  if (failed != 0) {
    ::close(fd);
    result.error = BluetoothFailure(target.address, failed);
    return result;
  }
  result.fd = fd;
  return result;
}

}  // namespace telefilo
