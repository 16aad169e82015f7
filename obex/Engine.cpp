#include <QByteArray>
#include <algorithm>
#include <span>

#include "Link.h"
#include "Pacing.h"

namespace telefilo {

namespace {

constexpr int kDrainBoundMs = 10000;
constexpr int kMinStallMs = 5000;
constexpr int kMinHeadGapMs = 100;

QString UnhandledCodeMessage(uint8_t code) {
  return QStringLiteral("$Error or unhandled code! 0x%1")
      .arg(QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

// Listing text keeps the bytes above 31, one character each.
QString ListingText(const QByteArray& data) {
  QString text;
  text.reserve(data.size());
  for (char c : data) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte > 31) text.append(QChar(byte));
  }
  return text;
}

}  // namespace

int Link::AnswerWaitMs() const { return std::max(0, state.PhoneDelay) * 20; }

int Link::HeadGapMs() const { return std::max(kMinHeadGapMs, state.PhoneDelay); }

int Link::StallMs() const { return std::max(kMinStallMs, std::max(0, state.PhoneDelay) * 20); }

uint16_t Link::ReadResponseHeader(uint8_t& code) {
  if (port.PortReceivedCount() == 0) {
    port.WaitForReceived(1, Pacing::Scaled(std::max(0, state.PhoneDelay)));
  }
  code = 0;
  uint8_t byte = 0;
  for (;;) {
    if (!port.PortReadByte(byte)) return 0;
    // A head needs two more bytes behind its code; on a slow line they may
    // still be on their way.
    if (port.PortReceivedCount() < 2 && !port.WaitForReceived(2, Pacing::Scaled(HeadGapMs()))) {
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
  while (stored < count) {
    if (port.PortReceivedCount() == 0 && !port.WaitForReceived(1, Pacing::Scaled(StallMs()))) {
      state.PacketLength = static_cast<uint16_t>(fits ? stored : 0);
      user_->ShowLinkMessage(
          QStringLiteral("The phone stopped in the middle of an answer: %1 of its %2 bytes "
                         "arrived. Check the cable and the phone, then disconnect and connect "
                         "again.")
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
  port.PortWrite(AbortPacket.data(), static_cast<int32_t>(AbortPacket.size()));
  port.WaitForDrain(Pacing::Scaled(kDrainBoundMs));
}

// Takes the phone's answer to an ABORT off the line, so that the next
// request of a batch that goes on is answered by its own answer.
void Link::DropAbortAnswer() {
  if (!port.WaitForReceived(3, Pacing::Scaled(AnswerWaitMs()))) return;
  uint8_t head[3] = {0, 0, 0};
  port.PortRead(head, 3);
  std::size_t rest = std::max<uint16_t>(3, ReadU16(head + 1)) - 3;
  uint8_t dropped[512];
  while (rest > 0 && port.WaitForReceived(1, Pacing::Scaled(StallMs()))) {
    rest -= static_cast<std::size_t>(
        port.PortRead(dropped, static_cast<int32_t>(std::min(rest, sizeof dropped))));
  }
}

bool Link::StoreData(const QByteArray& data, int packetLength) {
  if (state.ReceivingToFile) {
    const qint64 written = state.TransferFile.write(data);
    if (written != data.size() || !state.TransferFile.flush()) {
      const QString reason = state.TransferFile.errorString();
      SendAbort();
      // The download goes on with the next file.
      DropAbortAnswer();
      user_->ShowLinkMessage(QStringLiteral("Could not write to the file %1: %2. The transfer was "
                                            "stopped; free some space or choose another folder.")
                                 .arg(state.TransferFile.fileName(), reason));
      return false;
    }
    user_->FileDataReceived(static_cast<int>(data.size()), packetLength);
    return true;
  }
  const QString text = ListingText(data);
  if (!text.isEmpty() && state.ListingLines) state.ListingLines->append(text);
  return true;
}

// Takes the data of a GET answer: every Body header of a continue answer, and
// the Body or End-of-Body of the final one, found by walking the headers.
bool Link::StoreGetData(uint8_t code, bool isGet) {
  const std::span<const uint8_t> rest(state.PacketBuffer.data(), state.PacketLength);
  QByteArray data;
  if (isGet) {
    std::size_t offset = 0;
    while (offset < rest.size()) {
      const auto header = ReadHeader(rest, offset);
      if (!header) {
        SendAbort();
        user_->ShowLinkMessage(
            QStringLiteral("The phone sent a damaged answer (0x%1: a header does not fit in its "
                           "packet). The transfer was stopped.")
                .arg(code, 2, 16, QLatin1Char('0')));
        return false;
      }
      if (header->id == kHeaderBody || header->id == kHeaderEndOfBody) {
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
  return StoreData(data, state.PacketLength);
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

  // 1, 2: send exactly the request's own length, then wait for it to go out.
  const std::size_t length =
      std::min<std::size_t>(ReadU16(state.PacketBuffer.data() + 1), kPacketBufferSize);
  const bool isGet = state.PacketBuffer[0] == kOpGet;
  port.PortWrite(state.PacketBuffer.data(), static_cast<int32_t>(length));
  port.WaitForDrain(Pacing::Scaled(kDrainBoundMs));

  for (;;) {
    // 3: wait for the head of the answer.
    port.WaitForReceived(3, Pacing::Scaled(AnswerWaitMs()));
    uint8_t code = 0;
    const uint16_t rest = ReadResponseHeader(code);
    if (ErrorResponseCodes().test(code)) return false;

    bool result = false;
    bool more = false;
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
        user_->ShowLinkMessage(UnhandledCodeMessage(code));
        break;
    }

    // 7: a Cancel click is handled here.
    user_->ProcessMessages();
    if (state.AbortRequested) {
      SendAbort();
      return false;
    }
    if (!more || state.UploadPending) return result;
    port.PortWrite(GetContinuePacket.data(), static_cast<int32_t>(GetContinuePacket.size()));
  }
}

}  // namespace telefilo
