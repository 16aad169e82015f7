// SPDX-License-Identifier: GPL-3.0-or-later
#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <span>

#include "AnswerScanner.h"
#include "Link.h"
#include "Pacing.h"
#include "Session.h"

namespace telefilo {

namespace {

// A GET whose request continues in further packets (final bit clear).
constexpr uint8_t kOpGetNotFinal = 0x03;
constexpr int kDrainBoundMs = 10000;
constexpr int kMinStallMs = 5000;
constexpr int kMinHeadGapMs = 100;
constexpr int kMinQuietMs = 300;
// The slowest pace a line may bring an answer's bytes at: a quarter of 9600
// baud. It is the wire's pace, not the phone's, so tests do not shrink it.
constexpr int kSlowestLineMsPerByte = 4;
// The most listing text one folder may bring; more is a phone gone wrong.
constexpr qsizetype kMaxListingBytes = 16 * 1024 * 1024;
// The most one file may bring when the phone announces no length: what a
// Length header could announce.
constexpr std::size_t kMaxFileBytes = 0xFFFFFFFFu;
// What the link keeps of the bytes after an ABORT for a second look.
constexpr qsizetype kMaxRescanBytes = 64 * 1024;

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

uint32_t ReadU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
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

int Link::QuietMs() const { return std::max(kMinQuietMs, state.PhoneDelay); }

uint16_t Link::ReadResponseHeader(uint8_t& code) {
  code = 0;
  if (port.PortReceivedCount() == 0) {
    port.WaitForReceived(1, Pacing::Scaled(std::max(0, state.PhoneDelay)));
    // A stop signal while nothing had come: the caller goes to the Cancel.
    if (port.StopAsked() && port.PortReceivedCount() == 0) return 0;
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
      // Shown once the link is back in step, unless the session ends.
      deferred_.append(QStringLiteral("Less than 3 bytes in read buffer."));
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
  restOwed_ = 0;
  const bool fits = count <= kPacketBufferSize;
  state.PacketLength = fits ? count : 0;
  uint8_t dropped[512];
  std::size_t stored = 0;
  const auto deadline = RestDeadline(count, StallMs());
  while (stored < count) {
    const auto wait = NextByteWait(deadline, StallMs());
    if (port.PortReceivedCount() == 0 && !port.WaitForReceived(1, wait, false)) {
      state.PacketLength = static_cast<uint16_t>(fits ? stored : 0);
      restOwed_ = count - stored;
      const QString what = wait < Pacing::Scaled(StallMs())
                               ? QStringLiteral("The phone sent an answer too slowly")
                               : QStringLiteral("The phone stopped in the middle of an answer");
      user_->ShowLinkMessage(
          QStringLiteral("%1: %2 of its %3 bytes arrived. Check the cable and the phone, then "
                         "disconnect and connect again.")
              .arg(what, QString::number(stored), QString::number(count)));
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
            .arg(QString::number(count + 3), QString::number(kPacketBufferSize)));
    return false;
  }
  return true;
}

void Link::Send(const uint8_t* request, std::size_t size) {
  port.PortWrite(request, static_cast<int32_t>(size));
  port.WaitForDrain(Pacing::Scaled(kDrainBoundMs));
}

void Link::ScanWaiting(AnswerScanner& scanner) {
  uint8_t bytes[512];
  while (port.PortReceivedCount() > 0) {
    const int32_t got = port.PortRead(bytes, static_cast<int32_t>(sizeof bytes));
    if (got <= 0) break;
    scanner.Feed(bytes, static_cast<std::size_t>(got));
    // Kept for a second look, in case the rest an answer owed never came.
    if (scanned_.size() < kMaxRescanBytes) {
      scanned_.append(reinterpret_cast<const char*>(bytes), got);
    }
  }
}

void Link::AwaitAnswers(AnswerScanner& scanner, int answers, bool lastFinal) {
  // A stop signal or a Cancel must not cut these waits short: the phone is
  // to be left in step.
  const auto deadline = Clock::now() + Pacing::Scaled(AnswerWaitMs());
  for (;;) {
    ScanWaiting(scanner);
    if (scanner.Answers() >= answers && (!lastFinal || scanner.LastWasFinal())) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0 || !port.WaitForReceived(1, left, false)) return;
  }
}

bool Link::WaitForQuiet() {
  const auto deadline = Clock::now() + Pacing::Scaled(StallMs());
  for (;;) {
    port.DiscardReceived();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const auto quiet = Pacing::Scaled(QuietMs());
    if (left < quiet) {
      // Too little time left to see a whole quiet stretch: one last look.
      return !port.WaitForReceived(1, std::max(left, std::chrono::milliseconds(0)), false);
    }
    if (!port.WaitForReceived(1, quiet, false)) return true;
  }
}

void Link::EndLostSession(const QString& why) {
  // Whatever the phone makes of it, a DISCONNECT is the one request that may
  // bring it back to command mode; its answer is dropped.
  port.DiscardReceived();
  Send(DisconnectTemplate.data(), DisconnectTemplate.size());
  AnswerScanner scanner;
  AwaitAnswers(scanner, 1, true);
  WaitForQuiet();
  state.IsConnected = false;
  state.UploadPending = false;
  // Nobody disconnects a session that is over: a modem that stays in OBEX
  // mode is taken back here.
  LeaveObexMode(*this);
  sessionLost_ = why +
                 QStringLiteral(" The connection to the phone was ended so that nothing more goes "
                                "astray. Unplug the phone (or switch it off and on), then open the "
                                "port and connect again.");
}

bool Link::OutOfStep(uint8_t opcode, bool cancelled, Owed owed) {
  state.UploadPending = false;
  lastAnswerCode_ = 0;
  // What the phone still owes for the request: its answer, or the rest of
  // one under way. It comes before anything the phone says next.
  AnswerScanner scanner;
  scanned_.clear();
  if (owed == Owed::Rest) scanner.Skip(restOwed_);
  const int owedAnswers = owed == Owed::Answer ? 1 : 0;
  const bool operation =
      opcode == kOpGet || opcode == kOpPut || opcode == kOpPutFinal || opcode == kOpGetNotFinal;

  if (opcode == kOpConnect) {
    // A phone that accepts the CONNECT late would stay in OBEX mode; its
    // answer comes before the DISCONNECT's. (A cancelled CONNECT is followed
    // by the caller's own DISCONNECT, once the late answer went by.)
    if (!cancelled) Send(DisconnectTemplate.data(), DisconnectTemplate.size());
    AwaitAnswers(scanner, owedAnswers + (cancelled ? 0 : 1), !cancelled);
    WaitForQuiet();
    return false;
  }
  if (opcode == kOpDisconnect || opcode == kOpAbort || !(operation || cancelled)) {
    // Nothing to stop: the answer that may still come goes by.
    AwaitAnswers(scanner, owedAnswers, false);
    WaitForQuiet();
    return false;
  }
  // The ABORT's answer tells that the phone has left the request behind:
  // the answer the old request is owed comes first.
  Send(AbortPacket.data(), AbortPacket.size());
  AwaitAnswers(scanner, owedAnswers + 1, true);
  if (!operation) {
    // A cancelled SETPATH leaves nothing in progress on the phone.
    WaitForQuiet();
    return false;
  }
  if (!scanner.SawFinal() && owed == Owed::Rest) {
    // The rest of the stalled answer never came: the ABORT's answer may be
    // among the bytes taken for it.
    AnswerScanner fresh;
    fresh.Feed(reinterpret_cast<const uint8_t*>(scanned_.constData()),
               static_cast<std::size_t>(scanned_.size()));
    if (fresh.SawFinal()) scanner = fresh;
  }
  if (!scanner.SawFinal()) {
    EndLostSession(QStringLiteral("The phone did not answer the request to stop."));
  } else if (!WaitForQuiet()) {
    EndLostSession(QStringLiteral("The phone went on sending after it was asked to stop."));
  }
  return false;
}

bool Link::AbortOperation() {
  OutOfStep(kOpPut, true, Owed::Nothing);
  return !SessionLost();
}

void Link::DropErrorRest(uint16_t count) {
  // The rest of an error answer is not looked at, but it must not be left
  // for the next request to find.
  uint8_t dropped[512];
  std::size_t left = count;
  const auto deadline = RestDeadline(left, HeadGapMs());
  while (left > 0) {
    if (port.PortReceivedCount() == 0 &&
        !port.WaitForReceived(1, NextByteWait(deadline, HeadGapMs()), false)) {
      // What is left of it may still come: let it go by.
      WaitForQuiet();
      return;
    }
    left -= static_cast<std::size_t>(
        port.PortRead(dropped, static_cast<int32_t>(std::min(left, sizeof dropped))));
  }
}

bool Link::StoreData(const QByteArray& data, int packetLength) {
  if (state.ReceivingToFile) {
    const std::size_t limit = announcedLength_ ? *announcedLength_ : kMaxFileBytes;
    if (receivedBytes_ + static_cast<std::size_t>(data.size()) > limit) {
      user_->ShowLinkMessage(
          QStringLiteral("The phone sent more than the %1 bytes it announced for the file; the "
                         "transfer was stopped. Try again.")
              .arg(QString::number(limit)));
      return false;
    }
    errno = 0;
    const qint64 written = state.TransferFile.write(data);
    if (written != data.size() || !state.TransferFile.flush()) {
      // A short write leaves QFile without a reason of its own; the
      // system's (a full disk, a quota, a size limit) is in errno.
      const int error = errno;
      fileWriteError_ = error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                                   : state.TransferFile.errorString();
      return false;
    }
    user_->FileDataReceived(static_cast<int>(data.size()), packetLength);
    receivedBytes_ += static_cast<std::size_t>(data.size());
    return true;
  }
  if (listingBytes_ + data.size() > kMaxListingBytes) {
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
        user_->ShowLinkMessage(
            QStringLiteral("The phone sent a damaged answer (0x%1: a header does not fit in its "
                           "packet). The transfer was stopped.")
                .arg(code, 2, 16, QLatin1Char('0')));
        return false;
      }
      if (header->id == kHeaderLength && header->value.size() == 4) {
        announcedLength_ = ReadU32(header->value.data());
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
  try {
    return Exchange();
  } catch (const PortError&) {
    // A port that closed itself took the phone with it: there is no session.
    if (!port.IsOpen()) state.IsConnected = false;
    throw;
  }
}

bool Link::Exchange() {
  // 1, 2: drop what is still waiting from before, so that this request is
  // answered only by its own answer; send exactly the request's own length,
  // then wait for it to go out.
  port.DiscardReceived();
  const std::size_t length =
      std::min<std::size_t>(ReadU16(state.PacketBuffer.data() + 1), kPacketBufferSize);
  const uint8_t opcode = state.PacketBuffer[0];
  const bool isGet = opcode == kOpGet;
  lastAnswerCode_ = 0;
  announcedLength_.reset();
  fileWriteError_.clear();
  deferred_.clear();
  Send(state.PacketBuffer.data(), length);

  listingBytes_ = 0;
  receivedBytes_ = 0;
  std::size_t receivedBefore = 0;
  auto lastProgress = Clock::now();
  // Every way out before the final answer leaves the phone mid-request. The
  // messages of a missing answer wait until the phone is back in step, so
  // that no box holds the ABORT back, and give way to the one message of a
  // session that had to end.
  const auto outOfStep = [&](Owed owed) {
    OutOfStep(opcode, state.AbortRequested, owed);
    if (!SessionLost()) {
      for (const QString& message : deferred_) user_->ShowLinkMessage(message);
    }
    deferred_.clear();
    return false;
  };
  const auto restOwed = [&] { return restOwed_ > 0 ? Owed::Rest : Owed::Nothing; };
  for (;;) {
    // 3: wait for the first byte of the answer.
    port.WaitForReceived(1, Pacing::Scaled(AnswerWaitMs()));
    bool result = false;
    bool more = false;
    bool answered = false;  // a whole answer was handled
    // Nothing at all arrived: the answer to what was sent is still owed.
    Owed owed = Owed::Nothing;
    if (port.StopAsked() && port.PortReceivedCount() == 0) {
      // The user asked to stop while the phone was silent; go to the Cancel.
      owed = Owed::Answer;
    } else {
      if (port.PortReceivedCount() == 0) owed = Owed::Answer;
      uint8_t code = 0;
      const uint16_t rest = ReadResponseHeader(code);
      if (code != 0) owed = Owed::Nothing;
      if (ErrorResponseCodes().test(code)) {
        lastAnswerCode_ = code;
        DropErrorRest(rest);
        return false;
      }

      switch (code) {
        case kRespContinueNotFinal:
        case kRespSuccessNotFinal:
          result = true;
          if (!ReadResponseRest(rest)) return outOfStep(restOwed());
          more = true;
          answered = true;
          break;
        case kRespContinue:
          result = true;
          if (!ReadResponseRest(rest)) return outOfStep(restOwed());
          answered = true;
          if (state.UploadPending) break;
          if (isGet) {
            // In a GET every continue answer asks for the next packet,
            // whatever headers it carries.
            if (!StoreGetData(code, true)) return outOfStep(Owed::Nothing);
            more = true;
          } else if (state.PacketBuffer[0] == kHeaderBody) {
            if (!StoreGetData(code, false)) return outOfStep(Owed::Nothing);
            more = true;
          }
          break;
        case kRespSuccess:
          result = true;
          if (!ReadResponseRest(rest)) return outOfStep(restOwed());
          answered = true;
          state.UploadPending = false;
          // The phone has ended the request: nothing is left to stop.
          if (isGet && !StoreGetData(code, true)) {
            lastAnswerCode_ = 0;
            return false;
          }
          break;
        default:
          // No answer because a stop signal cut the wait is the Cancel, not a fault.
          if (code != 0 || !port.StopAsked()) deferred_.append(UnhandledCodeMessage(code));
          break;
      }
      if (answered) lastAnswerCode_ = code;
    }

    // 7: a Cancel click is handled here.
    user_->ProcessMessages();
    if (state.AbortRequested && uncancellable_ == 0) {
      deferred_.clear();
      outOfStep(owed);
      return false;
    }
    if (!answered) return outOfStep(owed);
    if (!more || state.UploadPending) return result;

    // Continue answers must go on bringing data; a phone that keeps
    // answering without any would keep the program busy for ever.
    if (receivedBytes_ > receivedBefore) {
      receivedBefore = receivedBytes_;
      lastProgress = Clock::now();
    } else if (Clock::now() - lastProgress > Pacing::Scaled(StallMs())) {
      user_->ShowLinkMessage(
          QStringLiteral("The phone kept answering without sending any data for %1 seconds; the "
                         "request was stopped. Check the phone, then disconnect and connect "
                         "again.")
              .arg(StallMs() / 1000));
      return outOfStep(Owed::Nothing);
    }
    port.PortWrite(GetContinuePacket.data(), static_cast<int32_t>(GetContinuePacket.size()));
  }
}

}  // namespace telefilo
