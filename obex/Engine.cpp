#include <QByteArray>
#include <algorithm>
#include <chrono>
#include <span>

#include "Link.h"
#include "Pacing.h"

namespace telefilo {

namespace {

constexpr int kDrainBoundMs = 10000;
constexpr int kMinStallMs = 5000;
constexpr int kMinHeadGapMs = 100;
// The slowest pace a line may bring an answer's bytes at: a quarter of 9600
// baud. It is the wire's pace, not the phone's, so tests do not shrink it.
constexpr int kSlowestLineMsPerByte = 4;
// The most listing text one folder may bring; more is a phone gone wrong.
constexpr qsizetype kMaxListingBytes = 16 * 1024 * 1024;

using Clock = std::chrono::steady_clock;

// When `count` bytes that start arriving now must all be in. Each byte may
// keep the phone's stall bound, but a phone sending a byte now and then must
// not restart that bound for ever: the whole rest gets the stall bound once,
// plus the time the slowest line needs for it.
Clock::time_point RestDeadline(std::size_t count, int stallMs) {
  return Clock::now() + Pacing::Scaled(stallMs) +
         std::chrono::milliseconds(static_cast<long long>(count) * kSlowestLineMsPerByte);
}

// The wait for the next byte of a rest: the stall bound, cut to what is left
// before the rest's deadline.
std::chrono::milliseconds NextByteWait(Clock::time_point deadline, int stallMs) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return std::clamp(left, std::chrono::milliseconds(0), Pacing::Scaled(stallMs));
}

QString UnhandledCodeMessage(uint8_t code) {
  return QStringLiteral("$Error or unhandled code! 0x%1")
      .arg(QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

// Listing text keeps each byte as one character. Control bytes become spaces:
// XML reads CR, LF and TAB as spaces, and dropping them would glue the
// attributes on either side together.
QString ListingText(const QByteArray& data) {
  QString text;
  text.reserve(data.size());
  for (char c : data) {
    const auto byte = static_cast<uint8_t>(c);
    text.append(byte > 31 ? QChar(byte) : QChar(u' '));
  }
  return text;
}

}  // namespace

int Link::AnswerWaitMs() const { return std::max(0, state.PhoneDelay) * 20; }

int Link::HeadGapMs() const { return std::max(kMinHeadGapMs, state.PhoneDelay); }

int Link::StallMs() const { return std::max(kMinStallMs, std::max(0, state.PhoneDelay) * 20); }

uint16_t Link::ReadResponseHeader(uint8_t& code) {
  code = 0;
  if (port.PortReceivedCount() == 0) {
    port.WaitForReceived(1, Pacing::Scaled(std::max(0, state.PhoneDelay)));
    // A stop signal while nothing had come: the caller goes to the Cancel.
    if (SerialPort::Interrupted() && port.PortReceivedCount() == 0) return 0;
  }
  // Skipping bytes that start no answer belongs to the wait for the answer:
  // a phone that streams noise ends here instead of keeping the reader busy.
  const auto deadline = Clock::now() + Pacing::Scaled(std::max(AnswerWaitMs(), HeadGapMs()));
  uint8_t byte = 0;
  for (;;) {
    if (Clock::now() > deadline) return 0;
    if (!port.PortReadByte(byte)) return 0;
    // A head needs two more bytes behind its code; on a slow line they may
    // still be on their way.
    if (port.PortReceivedCount() < 2 &&
        !port.WaitForReceived(2, Pacing::Scaled(HeadGapMs()), false)) {
      user_->ShowLinkMessage(QStringLiteral("Less than 3 bytes in read buffer."));
      return 0;
    }
    if (AcceptedResponseCodes().test(byte)) break;
  }
  if (ErrorResponseCodes().test(byte)) user_->ShowLinkMessage(ResponseCodeMessage(byte));
  uint8_t lengthBytes[2] = {0, 0};
  port.PortRead(lengthBytes, 2);
  const uint16_t length = std::max<uint16_t>(3, ReadU16(lengthBytes));
  code = byte;
  return static_cast<uint16_t>(length - 3);
}

bool Link::ReadResponseRest(uint16_t count) {
  const bool fits = count <= kPacketBufferSize;
  state.PacketLength = fits ? count : 0;
  uint8_t dropped[512];
  std::size_t stored = 0;
  const auto deadline = RestDeadline(count, StallMs());
  while (stored < count) {
    const auto wait = NextByteWait(deadline, StallMs());
    if (port.PortReceivedCount() == 0 && !port.WaitForReceived(1, wait, false)) {
      state.PacketLength = static_cast<uint16_t>(fits ? stored : 0);
      const QString what = wait < Pacing::Scaled(StallMs())
                               ? QStringLiteral("The phone sent an answer too slowly")
                               : QStringLiteral("The phone stopped in the middle of an answer");
      user_->ShowLinkMessage(
          QStringLiteral("%1: %2 of its %3 bytes arrived. Check the cable and the phone, then "
                         "disconnect and connect again.")
              .arg(what)
              .arg(stored)
              .arg(count));
      return false;
    }
    const std::size_t missing = count - stored;
    if (fits) {
      stored += static_cast<std::size_t>(
          port.PortRead(state.PacketBuffer.data() + stored, static_cast<int32_t>(missing)));
    } else {
      stored += static_cast<std::size_t>(
          port.PortRead(dropped, static_cast<int32_t>(std::min(missing, sizeof dropped))));
    }
  }
  if (!fits) {
    user_->ShowLinkMessage(
        QStringLiteral("The phone sent an answer of %1 bytes, more than the %2 bytes the program "
                       "accepts; the answer was dropped.")
            .arg(count + 3)
            .arg(kPacketBufferSize));
    return false;
  }
  return true;
}

void Link::SendAbort() {
  // The ABORT's answer must be the next thing read, and it must not be left
  // for the next request to take as its own.
  port.DiscardReceived();
  port.PortWrite(AbortPacket.data(), static_cast<int32_t>(AbortPacket.size()));
  port.WaitForDrain(Pacing::Scaled(kDrainBoundMs));
  DropAnswer();
}

void Link::DropAnswer() {
  if (!port.WaitForReceived(1, Pacing::Scaled(AnswerWaitMs()))) return;
  uint8_t head[3] = {0, 0, 0};
  if (!port.WaitForReceived(3, Pacing::Scaled(HeadGapMs())) || port.PortRead(head, 3) != 3 ||
      !AcceptedResponseCodes().test(head[0])) {
    port.DiscardReceived();
    return;
  }
  std::size_t left = ReadU16(head + 1) > 3 ? ReadU16(head + 1) - 3u : 0u;
  uint8_t dropped[512];
  const auto deadline = RestDeadline(left, StallMs());
  while (left > 0) {
    if (port.PortReceivedCount() == 0 &&
        !port.WaitForReceived(1, NextByteWait(deadline, StallMs()))) {
      return;
    }
    left -= static_cast<std::size_t>(
        port.PortRead(dropped, static_cast<int32_t>(std::min(left, sizeof dropped))));
  }
}

bool Link::StoreData(const QByteArray& data, int packetLength, bool final) {
  if (state.ReceivingToFile) {
    const qint64 written = state.TransferFile.write(data);
    if (written != data.size() || !state.TransferFile.flush()) {
      const QString reason = state.TransferFile.errorString();
      // After the final answer the phone has nothing left to stop.
      if (!final) SendAbort();
      user_->ShowLinkMessage(QStringLiteral("Could not write to the file %1: %2. The transfer was "
                                            "stopped; free some space or choose another folder.")
                                 .arg(state.TransferFile.fileName(), reason));
      return false;
    }
    user_->FileDataReceived(static_cast<int>(data.size()), packetLength);
    receivedBytes_ += static_cast<std::size_t>(data.size());
    return true;
  }
  if (listingBytes_ + data.size() > kMaxListingBytes) {
    if (!final) SendAbort();
    user_->ShowLinkMessage(
        QStringLiteral("The phone sent a folder listing of more than %1 MiB; the listing was "
                       "stopped. Check the phone, then disconnect and connect again.")
            .arg(kMaxListingBytes / (1024 * 1024)));
    return false;
  }
  listingBytes_ += data.size();
  receivedBytes_ += static_cast<std::size_t>(data.size());
  const QString text = ListingText(data);
  if (!text.isEmpty() && state.ListingLines) state.ListingLines->append(text);
  return true;
}

// Takes the data of a GET answer: every Body header of a continue answer, and
// the Body or End-of-Body of the final one, found by walking the headers.
bool Link::StoreGetData(uint8_t code, bool isGet) {
  const std::span<const uint8_t> rest(state.PacketBuffer.data(), state.PacketLength);
  QByteArray data;
  const bool final = code == kRespSuccess;
  if (isGet) {
    std::size_t offset = 0;
    std::optional<std::size_t> lastBody;  // offset of the last Body header read
    qsizetype dataBeforeBody = 0;
    while (offset < rest.size()) {
      const auto header = ReadHeader(rest, offset);
      const bool isBody =
          offset < rest.size() && (rest[offset] == kHeaderBody || rest[offset] == kHeaderEndOfBody);
      if (!header && (isBody || lastBody)) {
        // A Body header whose length disagrees with its packet: its data is
        // every byte after its three, as phones that miscount mean it.
        const std::size_t from = isBody ? offset : *lastBody;
        if (!isBody) data.truncate(dataBeforeBody);
        if (from + 3 < rest.size()) {
          data.append(reinterpret_cast<const char*>(rest.data() + from + 3),
                      static_cast<qsizetype>(rest.size() - from - 3));
        }
        break;
      }
      if (!header) {
        if (!final) SendAbort();
        user_->ShowLinkMessage(
            QStringLiteral("The phone sent a damaged answer (0x%1: a header does not fit in its "
                           "packet). The transfer was stopped.")
                .arg(code, 2, 16, QLatin1Char('0')));
        return false;
      }
      if (header->id == kHeaderBody || header->id == kHeaderEndOfBody) {
        lastBody = offset;
        dataBeforeBody = data.size();
        data.append(reinterpret_cast<const char*>(header->value.data()),
                    static_cast<qsizetype>(header->value.size()));
      }
      offset += header->size;
    }
  } else if (state.PacketLength > 3) {
    data.append(reinterpret_cast<const char*>(rest.data() + 3),
                static_cast<qsizetype>(rest.size() - 3));
  }
  if (data.isEmpty()) return true;
  return StoreData(data, state.PacketLength, final);
}

bool Link::Transact() {
  if (inTransaction_) {
    // A command slipped past the busy check; never let two requests share
    // PacketBuffer.
    user_->ShowLinkMessage(
        QStringLiteral("Another phone command is still running; wait until it has finished."));
    return false;
  }
  inTransaction_ = true;
  BusyScope busy(*this);
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{inTransaction_};
  try {
    return Exchange();
  } catch (const PortError&) {
    // A port that closed itself took the phone with it: there is no session.
    if (!port.IsOpen()) state.IsConnected = false;
    throw;
  }
}

bool Link::Exchange() {
  // 1, 2: drop what is still waiting from before (the rest of an error
  // answer, an answer that came too late), so that this request is answered
  // only by its own answer; send exactly the request's own length, then wait
  // for it to go out.
  port.DiscardReceived();
  const std::size_t length =
      std::min<std::size_t>(ReadU16(state.PacketBuffer.data() + 1), kPacketBufferSize);
  const bool isGet = state.PacketBuffer[0] == kOpGet;
  port.PortWrite(state.PacketBuffer.data(), static_cast<int32_t>(length));
  port.WaitForDrain(Pacing::Scaled(kDrainBoundMs));

  listingBytes_ = 0;
  receivedBytes_ = 0;
  std::size_t receivedBefore = 0;
  auto lastProgress = Clock::now();
  for (;;) {
    // 3: wait for the first byte of the answer.
    port.WaitForReceived(1, Pacing::Scaled(AnswerWaitMs()));
    bool result = false;
    bool more = false;
    if (SerialPort::Interrupted()) {
      // The user asked to stop while the phone was silent; go to the Cancel.
    } else {
      uint8_t code = 0;
      const uint16_t rest = ReadResponseHeader(code);
      if (ErrorResponseCodes().test(code)) return false;

      switch (code) {
        case kRespContinueNotFinal:
        case kRespSuccessNotFinal:
          result = true;
          if (!ReadResponseRest(rest)) return false;
          more = true;
          break;
        case kRespContinue:
          result = true;
          if (!ReadResponseRest(rest)) return false;
          if (state.UploadPending) break;
          if (isGet) {
            // In a GET every continue answer asks for the next packet,
            // whatever headers it carries.
            if (!StoreGetData(code, true)) return false;
            more = true;
          } else if (state.PacketBuffer[0] == kHeaderBody) {
            if (!StoreGetData(code, false)) return false;
            more = true;
          }
          break;
        case kRespSuccess:
          result = true;
          if (!ReadResponseRest(rest)) return false;
          state.UploadPending = false;
          if (isGet && !StoreGetData(code, true)) return false;
          break;
        default:
          // No answer because a stop signal cut the wait is the Cancel, not a fault.
          if (code != 0 || !SerialPort::Interrupted()) {
            user_->ShowLinkMessage(UnhandledCodeMessage(code));
          }
          break;
      }
    }

    // 7: a Cancel click is handled here.
    user_->ProcessMessages();
    if (state.AbortRequested && uncancellable_ == 0) {
      SendAbort();
      return false;
    }
    if (!more || state.UploadPending) return result;

    // Continue answers must go on bringing data; a phone that keeps
    // answering without any would keep the program busy for ever.
    if (receivedBytes_ > receivedBefore) {
      receivedBefore = receivedBytes_;
      lastProgress = Clock::now();
    } else if (Clock::now() - lastProgress > Pacing::Scaled(StallMs())) {
      SendAbort();
      user_->ShowLinkMessage(
          QStringLiteral("The phone kept answering without sending any data for %1 seconds; the "
                         "request was stopped. Check the phone, then disconnect and connect "
                         "again.")
              .arg(StallMs() / 1000));
      return false;
    }
    port.PortWrite(GetContinuePacket.data(), static_cast<int32_t>(GetContinuePacket.size()));
  }
}

}  // namespace telefilo
