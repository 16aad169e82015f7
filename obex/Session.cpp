// SPDX-License-Identifier: GPL-3.0-or-later
#include "Session.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <utility>

#include "Framing.h"
#include "Pacing.h"

namespace telefilo {

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
const QString kInitFailed = QStringLiteral("OBEX initialization failed !!!");

// An OBEX ABORT whose Connection ID's four bytes are "ATZ" CR. A phone still
// in OBEX mode answers it as a packet, where a plain "ATZ" CR would be the
// head of a 21,594-byte packet that swallows everything after it; a modem in
// command mode skips what stands before "AT", resets and answers OK.
constexpr char kModeProbe[] = {'\xFF', '\x00', '\x08', '\xCB', 'A', 'T', 'Z', '\r'};

// Bounds and pauses of the steps beyond the AT+MODE=22 dialogue, in
// milliseconds before pacing. A query is bounded like the model query, a
// switch like the mode switch.
constexpr int kProbeMs = 2000;  // the answer to the probe or to a DISCONNECT
constexpr int kQueryMs = 1500;
constexpr int kSwitchMs = 2000;
// A Siemens modem needs about a second after AT^SQWE=3 before OBEX, and a
// second of silence before the escape "+++".
constexpr int kGuardMs = 1000;
// PhoneDelay for a phone whose model is unknown.
constexpr int32_t kUnknownModelDelay = 1500;
// PhoneDelay on a File Transfer channel: no model is asked there, and such
// phones take the pacing of the other makers' phones.
constexpr int32_t kObexChannelDelay = 700;

// What the program keeps of one reply: a modem that never stops talking
// must not grow it.
constexpr qsizetype kMaxReplyBytes = 1024;
// Enough of a reply's end to see a result line that a read cut in two, and
// the line end before it.
constexpr qsizetype kTailBytes = 64;
// The longest answer the probe's ABORT or a DISCONNECT may get.
constexpr uint16_t kMaxShortAnswer = 255;

bool IsResultLine(const QByteArray& line) {
  return line == "OK" || line == "ERROR" || line == "CONNECT" || line == "NO CARRIER" ||
         line.startsWith("CONNECT ") || line.startsWith("+CME ERROR:");
}

struct ResultLine {
  qsizetype end = -1;  // where it ends, CR LF included; -1 without one
  QByteArray text;
};

// The first final result line in `text`, on a line of its own.
ResultLine FirstResultLine(const QByteArray& text, bool startsLine) {
  qsizetype start = startsLine ? 0 : -1;  // where the current line began; -1: unknown
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    // A result line is short; a longer line is not looked at.
    if (c == '\r' && text[i + 1] == '\n' && start >= 0 && i - start <= kTailBytes) {
      QByteArray line = text.mid(start, i - start);
      if (IsResultLine(line)) return {i + 2, std::move(line)};
    }
    if (c == '\r' || c == '\n') start = i + 1;
  }
  return {};
}

int CountResultLines(const QByteArray& text, bool startsLine) {
  int count = 0;
  for (qsizetype from = 0;;) {
    const qsizetype end = FirstResultLine(text.mid(from), startsLine || from > 0).end;
    if (end < 0) return count;
    ++count;
    from += end;
  }
}

// A line the modem sends of its own accord (a call, a network or battery
// event) that may come before the reply to a query.
bool IsUnsolicited(const QByteArray& line) {
  static const char* const kPrefixes[] = {
      "+CIEV:", "+CRING:", "+CLIP:", "+CCWA:", "+CMTI:", "+CMT:",  "+CBM:",  "+CDS:",
      "+CREG:", "+CGREG:", "+CUSD:", "+CSSI:", "+CSSU:", "+CGEV:", "+CTZV:", "+CUSATP:"};
  const QByteArray upper = line.toUpper();
  if (upper == "RING" || upper == "NO CARRIER" || upper == "BUSY" || upper == "NO DIALTONE" ||
      upper == "NO ANSWER") {
    return true;
  }
  for (const char* prefix : kPrefixes) {
    if (upper.startsWith(prefix)) return true;
  }
  return false;
}

bool IsOk(const QByteArray& result) { return result == "OK"; }

bool IsConnect(const QByteArray& result) {
  return result == "CONNECT" || result.startsWith("CONNECT ");
}

// Where the head of an OBEX answer that ends a request starts in `bytes`,
// from `from` on; -1 without one. Any final response code counts (a phone may
// refuse the probe with a code the engine does not accept): modem text holds
// no byte above 0x7F followed by a short length.
qsizetype ShortObexAnswerAt(const QByteArray& bytes, qsizetype from = 0) {
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.constData());
  for (qsizetype i = from; i + 2 < bytes.size(); ++i) {
    if (data[i] < 0x80) continue;
    const uint16_t length = ReadU16(data + i + 1);
    if (length >= 3 && length <= kMaxShortAnswer) return i;
  }
  return -1;
}

struct ObexAnswers {
  int whole = 0;         // answers read to their end, one after the other
  bool partial = false;  // the head of one more has come
};

ObexAnswers CountObexAnswers(const QByteArray& bytes) {
  ObexAnswers found;
  qsizetype from = 0;
  for (;;) {
    const qsizetype head = ShortObexAnswerAt(bytes, from);
    if (head < 0) return found;
    const uint16_t length = ReadU16(reinterpret_cast<const uint8_t*>(bytes.constData()) + head + 1);
    if (bytes.size() - head < length) {
      found.partial = true;
      return found;
    }
    ++found.whole;
    from = head + length;
  }
}

enum class LineMode { Silent, Command, Obex };

// The reply to one AT command (or the probe), as far as it has arrived:
// decides when a pause after the command may end early, and what the
// command's own result line was.
class AtReply {
 public:
  // `interruptible`: a stop signal ends its pauses early. The way back to
  // command mode is not: its pauses are guard times.
  explicit AtReply(Link& link, bool interruptible = true)
      : link_(link), interruptible_(interruptible) {}

  // Sends `command` with its CR LF and starts a new reply.
  void Send(const char* command) { SendBytes(QByteArray(command) + kLineEnd); }

  // Sends `bytes` as they are and starts a new reply.
  void SendBytes(const QByteArray& bytes) {
    // Bytes already waiting belong to an earlier reply: its result line
    // must not end this command's pause.
    const QByteArray waiting = link_.port.PeekReceived();
    // Earlier commands whose result lines have not come yet may still send
    // them (a modem slow to reset): those lines are not this command's.
    if (sent_ && !complete_) ++owed_;
    // Result lines among the waiting bytes are the ones owed.
    const QByteArray before = tail_ + waiting;
    qsizetype lastEnd = 0;
    int lines = 0;
    for (;;) {
      const qsizetype end =
          FirstResultLine(before.mid(lastEnd), lastEnd > 0 || tailStartsLine_).end;
      if (end < 0) break;
      lastEnd += end;
      ++lines;
    }
    owed_ = std::max(0, owed_ - (lines - CountResultLines(tail_, tailStartsLine_)));
    sent_ = true;
    if (owed_ > 0) {
      // An owed line under way goes on in the next bytes.
      KeepTail(before.mid(lastEnd), lastEnd > 0 || tailStartsLine_);
    } else {
      tail_.clear();
      tailStartsLine_ = true;
    }
    own_.clear();
    raw_.clear();
    complete_ = false;
    stale_ = waiting.size();
    link_.port.PortWriteText(bytes);
  }

  // The replies so far are done with: the next command owes them nothing.
  void Forget() {
    sent_ = false;
    complete_ = false;
    owed_ = 0;
    tail_.clear();
    tailStartsLine_ = true;
    own_.clear();
    raw_.clear();
    stale_ = 0;
  }

  // A pause of at most `ms` that ends as soon as the final result line has
  // arrived.
  void Pause(int ms) {
    const auto deadline = Clock::now() + Pacing::Scaled(ms);
    for (;;) {
      if (complete_) return;
      const QByteArray waiting = link_.port.PeekReceived();
      if (HasOwnFinalLine(tail_ + waiting.mid(stale_), tailStartsLine_)) return;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || (interruptible_ && SerialPort::Interrupted())) return;
      link_.port.WaitForReceived(static_cast<int32_t>(waiting.size()) + 1, left, interruptible_);
    }
  }

  // PortReadText into ModemReply, noting whether the final line has come.
  void Read() {
    link_.port.PortReadText(link_.ModemReply);
    const QByteArray fresh = link_.ModemReply.toLatin1().mid(stale_);
    stale_ = 0;
    Keep(raw_, fresh);
    QByteArray text = tail_ + fresh;
    bool startsLine = tailStartsLine_;
    qsizetype ownFrom = tail_.size();  // where this read's own bytes begin in `text`
    while (owed_ > 0) {
      const qsizetype end = FirstResultLine(text, startsLine).end;
      if (end < 0) {
        ownFrom = text.size();
        break;
      }
      --owed_;
      text = text.mid(end);
      startsLine = true;
      ownFrom = std::max<qsizetype>(0, ownFrom - end);
    }
    Keep(own_, text.mid(ownFrom));
    if (FirstResultLine(text, startsLine).end >= 0) complete_ = true;
    KeepTail(text, startsLine);
  }

  // Reads what arrived until nothing more waits, pausing `pauseMs` after each
  // read. A modem that never stops talking is read for at most `boundMs`.
  void ReadAll(int pauseMs, int boundMs, const std::function<void()>& afterRead = {}) {
    const auto deadline = Clock::now() + Pacing::Scaled(boundMs);
    while (link_.port.PortReceivedCount() > 0) {
      Read();
      if (afterRead) afterRead();
      if (Clock::now() >= deadline) return;
      Pause(pauseMs);
    }
  }

  // A query's or switch's whole exchange: the command, its pause, its reply.
  QByteArray Ask(const char* command, int boundMs) {
    Send(command);
    Pause(boundMs);
    ReadAll(100, boundMs);
    return Result();
  }

  // Sends `bytes` and waits at most `boundMs` to see which mode the line is
  // in: an OBEX answer (read whole) or a modem's own result line. The first
  // `owedAnswers` OBEX answers belong to earlier requests, not to these bytes.
  LineMode SendAndSee(const QByteArray& bytes, int boundMs, int owedAnswers = 0) {
    SendBytes(bytes);
    const auto deadline = Clock::now() + Pacing::Scaled(boundMs);
    for (;;) {
      if (link_.port.PortReceivedCount() > 0) Read();
      const ObexAnswers answers = CountObexAnswers(raw_);
      if (answers.whole > owedAnswers) return LineMode::Obex;
      if (!answers.partial && !Result().isEmpty()) return LineMode::Command;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || SerialPort::Interrupted() || !link_.port.IsOpen()) {
        return answers.partial && answers.whole >= owedAnswers ? LineMode::Obex : LineMode::Silent;
      }
      link_.port.WaitForReceived(1, left);
    }
  }

  // This command's own reply as far as it has been read.
  const QByteArray& Own() const { return own_; }
  // This command's final result line; empty before it has come.
  QByteArray Result() const { return FirstResultLine(own_, true).text; }

 private:
  // Whether `text` holds this command's final result line, behind those
  // earlier commands still owe.
  bool HasOwnFinalLine(const QByteArray& text, bool startsLine) const {
    return CountResultLines(text, startsLine) > owed_;
  }

  // Keeps the end of `text` for the next read; `startsLine`: `text` begins a line.
  void KeepTail(const QByteArray& text, bool startsLine) {
    const qsizetype cut = std::max<qsizetype>(0, text.size() - kTailBytes);
    tailStartsLine_ = cut == 0 ? startsLine : text[cut - 1] == '\r' || text[cut - 1] == '\n';
    tail_ = text.mid(cut);
  }

  static void Keep(QByteArray& kept, const QByteArray& more) {
    kept.append(more.left(std::max<qsizetype>(0, kMaxReplyBytes - kept.size())));
  }

  Link& link_;
  bool interruptible_ = true;
  QByteArray tail_;             // the end of the reply read so far
  bool tailStartsLine_ = true;  // tail_ begins a line
  QByteArray own_;              // this command's reply, without what an earlier one owed
  QByteArray raw_;              // every byte read since the command, for an OBEX answer
  qsizetype stale_ = 0;         // bytes of an earlier reply at the front of the queue
  bool complete_ = false;
  bool sent_ = false;
  int owed_ = 0;  // result lines of earlier commands still to come
};

bool IsTrimmed(QChar c) { return c.unicode() <= 32; }

QString TrimControls(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

QByteArray ModeProbe() { return QByteArray(kModeProbe, sizeof kModeProbe); }

QByteArray PacketBytes(const std::array<uint8_t, 8>& packet) {
  return QByteArray(reinterpret_cast<const char*>(packet.data()), qsizetype(packet.size()));
}

// The mode a Siemens modem reports to AT^SQWE?; -1 when it names none.
int SqweMode(const QByteArray& reply) {
  const qsizetype at = reply.indexOf("^SQWE:");
  if (at < 0) return -1;
  const QByteArray value = reply.mid(at + 6, 8).trimmed();
  qsizetype digits = 0;
  while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
  bool ok = false;
  const int mode = value.left(digits).toInt(&ok);
  return ok ? mode : -1;
}

// The switch of the phone's maker, after the modem refused AT+MODE=22. An
// empty text when the modem is in OBEX mode, else the message that says why not.
QString SwitchByMaker(Link& link, AtReply& reply, const QString& model) {
  QString maker;
  for (const char* command : {"AT+CGMI", "AT+GMI"}) {
    if (IsOk(reply.Ask(command, kQueryMs))) maker = ModemInformation(reply.Own());
    if (!maker.isEmpty()) break;
  }
  if (maker.isEmpty()) {
    return QStringLiteral(
               "%1 The modem refused AT+MODE=22 and did not name its maker "
               "(AT+CGMI, AT+GMI).")
        .arg(kInitFailed);
  }
  const auto refused = [&](const char* command) {
    return QStringLiteral("%1 The phone's maker is \"%2\"; its modem refused %3.")
        .arg(kInitFailed, maker, QLatin1String(command));
  };

  const ObexSwitch how = SwitchForMaker(maker);
  switch (how) {
    case ObexSwitch::Eobex:
      if (!IsConnect(reply.Ask("AT*EOBEX", kSwitchMs))) return refused("AT*EOBEX");
      break;
    case ObexSwitch::Sqwe:
      if (!IsOk(reply.Ask("AT^SQWE?", kQueryMs))) return refused("AT^SQWE?");
      // The switch into OBEX is taken only from the modem's usual mode.
      if (SqweMode(reply.Own()) != 0 && !IsOk(reply.Ask("AT^SQWE=0", kQueryMs))) {
        return refused("AT^SQWE=0");
      }
      if (!IsOk(reply.Ask("AT^SQWE=3", kSwitchMs))) return refused("AT^SQWE=3");
      Pacing::Pause(kGuardMs);
      break;
    default:
      if (!IsOk(reply.Ask("AT+CPROT=?", kQueryMs)) || !ListsObexProtocol(reply.Own())) {
        return QStringLiteral(
                   "%1 The phone's maker is \"%2\"; its modem refused AT+MODE=22 "
                   "and offers no OBEX through AT+CPROT, and the program knows no "
                   "other way to switch it.")
            .arg(kInitFailed, maker);
      }
      if (!IsConnect(reply.Ask("AT+CPROT=0", kSwitchMs))) return refused("AT+CPROT=0");
      break;
  }
  link.modeSwitch = how;
  link.state.PhoneDelay = PhoneDelayFor(how, model, link.state.PhoneDelay);
  return {};
}

// A Siemens modem stays in OBEX mode after the DISCONNECT: the escape, with
// a second of silence before it, brings it to command mode, and AT^SQWE=0
// back to its usual mode.
void LeaveSqweMode(Link& link) {
  Pacing::Pause(kGuardMs);
  AtReply reply(link, false);
  reply.SendBytes(QByteArrayLiteral("+++"));
  reply.Pause(kQueryMs);
  reply.ReadAll(100, kQueryMs);
  reply.Ask("AT^SQWE=0", kQueryMs);
}

ConnectOutcome OpenSession(Link& link) {
  LinkState& state = link.state;
  Pacing::Pause(state.PhoneDelay);
  state.LoadRequest(ConnectTemplate);
  if (!link.Transact()) {
    if (state.AbortRequested) {
      // Cancelled (the window is closing): nothing failed, but the phone may
      // have opened its session and must be left in command mode. The flag
      // stays raised for the caller.
      state.AbortRequested = false;
      ObexDisconnect(link);
      state.AbortRequested = true;
      return ConnectOutcome::ConnectFailed;
    }
    link.user().ShowLinkMessage(QStringLiteral("Connection failed! Restart phone & program !!!"));
    return ConnectOutcome::ConnectFailed;
  }
  state.IsConnected = true;
  link.ClearSessionLost();
  return ConnectOutcome::Connected;
}

}  // namespace

int32_t PhoneDelayFor(ObexSwitch how, const QString& model, int32_t current) {
  struct Rule {
    ObexSwitch how;
    const char* model;  // how the model begins; "" for every model
    int32_t delay;
  };
  // Every phone's pacing, in one place. Rules apply in order, a later match
  // overriding an earlier one. AT+MODE=22 phones are matched on their model
  // entry ("MODEL=V3"), the others on the model as they name it ("K750i");
  // both case-sensitively.
  static constexpr Rule kRules[] = {
      {ObexSwitch::Mode22, "MODEL=V", 700},
      {ObexSwitch::Mode22, "MODEL=E", 700},
      {ObexSwitch::Mode22, "MODEL=V1", 1500},
      {ObexSwitch::Mode22, "MODEL=V2", 1500},
      {ObexSwitch::Mode22, "MODEL=V6", 300},
      {ObexSwitch::Eobex, "", 700},
      {ObexSwitch::Sqwe, "", 700},
      {ObexSwitch::Cprot, "", 700},
  };
  int32_t delay = current;
  for (const Rule& rule : kRules) {
    const bool anyModel = *rule.model == '\0';  // also a model the phone did not name
    if (rule.how == how &&
        (anyModel || model.startsWith(QLatin1String(rule.model), Qt::CaseSensitive))) {
      delay = rule.delay;
    }
  }
  return delay;
}

int32_t PhoneDelayForModel(const QString& entry, int32_t current) {
  return PhoneDelayFor(ObexSwitch::Mode22, entry, current);
}

bool HasFinalResultLine(const QByteArray& text, bool startsLine) {
  return FirstResultLine(text, startsLine).end >= 0;
}

QString ModemInformation(const QByteArray& reply) {
  static const char* const kPrefixes[] = {"+CGMI:", "+GMI:", "+CGMM:", "+GMM:", "MODEL=", "Model:"};
  constexpr qsizetype kMaxLength = 60;
  for (const QByteArray& piece : reply.left(kMaxReplyBytes).split('\n')) {
    const QByteArray bytes = piece.trimmed();
    if (bytes.isEmpty() || IsResultLine(bytes) || IsUnsolicited(bytes)) continue;
    const QByteArray upper = bytes.toUpper();
    // The command itself, where the modem echoes it.
    if (upper.startsWith("AT+") || upper.startsWith("AT*") || upper.startsWith("AT^")) continue;
    QString line = QString::fromLatin1(bytes);
    for (bool stripped = true; stripped;) {
      stripped = false;
      for (const char* prefix : kPrefixes) {
        if (line.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) {
          line = line.mid(qsizetype(std::strlen(prefix))).trimmed();
          stripped = true;
        }
      }
      if (line.startsWith(QLatin1Char('"'))) {
        // The first quoted field: `"K750i","Sony Ericsson"` names the model first.
        const qsizetype close = line.indexOf(QLatin1Char('"'), 1);
        line = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
        stripped = true;
      }
    }
    QString shown;
    for (QChar c : line) {
      if (c.unicode() >= 32 && c.unicode() != 127) shown.append(c);
    }
    shown = shown.trimmed().left(kMaxLength);
    if (!shown.isEmpty()) return shown;
  }
  return {};
}

ObexSwitch SwitchForMaker(const QString& maker) {
  if (maker.contains(QLatin1String("ERICSSON"), Qt::CaseInsensitive)) return ObexSwitch::Eobex;
  if (maker.contains(QLatin1String("SIEMENS"), Qt::CaseInsensitive)) return ObexSwitch::Sqwe;
  return ObexSwitch::Cprot;
}

bool ListsObexProtocol(const QByteArray& reply) {
  for (const QByteArray& piece : reply.left(kMaxReplyBytes).split('\n')) {
    QByteArray text = piece.trimmed();
    if (!text.toUpper().startsWith("+CPROT:")) continue;
    text = text.mid(7).trimmed();
    // The first field: the protocols, as a list in brackets or one number.
    QByteArray protocols;
    if (text.startsWith('(')) {
      const qsizetype close = text.indexOf(')');
      if (close < 0) continue;
      protocols = text.mid(1, close - 1);
    } else {
      protocols = text.left(text.indexOf(','));
    }
    for (const QByteArray& item : protocols.split(',')) {
      const qsizetype dash = item.indexOf('-');
      bool lowOk = false;
      bool highOk = false;
      const int low = (dash < 0 ? item : item.left(dash)).trimmed().toInt(&lowOk);
      const int high = dash < 0 ? low : item.mid(dash + 1).trimmed().toInt(&highOk);
      if (lowOk && (dash < 0 || highOk) && low <= 0 && high >= 0) return true;
    }
  }
  return false;
}

namespace {

// The AT dialogue up to the modem's switch to OBEX mode; false when the
// switch failed (and the user was told why).
bool SwitchToObex(Link& link) {
  LinkState& state = link.state;
  state.PhoneDelay = kUnknownModelDelay;
  AtReply reply(link);

  // A phone may still be in OBEX mode from a session that never ended (the
  // program killed, the cable pulled); it would answer no AT command.
  if (reply.SendAndSee(ModeProbe(), kProbeMs) == LineMode::Obex) {
    // Its old session ends; most phones go back to command mode with it. The
    // DISCONNECT gets the engine's answer wait: a phone that answers it late
    // must not have that answer taken for the next probe's. An answer still
    // owed after the wait does not count for the probe either.
    // An OBEX answer owes no result line to what follows.
    reply.Forget();
    const bool answered =
        reply.SendAndSee(PacketBytes(DisconnectTemplate),
                         std::max(kProbeMs, link.AnswerWaitMs())) == LineMode::Obex;
    reply.Forget();
    const bool staysInObex =
        reply.SendAndSee(ModeProbe(), kProbeMs, answered ? 0 : 1) == LineMode::Obex;
    if (staysInObex && link.port.Adopted()) {
      // A socket that speaks OBEX even after a DISCONNECT is a phone's OBEX
      // channel (Bluetooth File Transfer, its service not told): it has no
      // command mode, and the "+++" that ends a Siemens session would reach
      // its OBEX server as the head of a packet.
      state.PhoneDelay = kObexChannelDelay;
      return true;
    }
    if (staysInObex) {
      // This one stays in OBEX mode: it takes a CONNECT as it is. Of the
      // makers the program knows, only Siemens modems stay in OBEX mode after
      // a DISCONNECT: the session ends the Siemens way.
      link.modeSwitch = ObexSwitch::Sqwe;
      state.PhoneDelay = kUnknownModelDelay;
      return true;
    }
  }
  // A probe the modem has not answered yet (slow to reset) still owes its
  // result line: it must not be taken for a later command's.
  link.ModemReply.clear();

  // Reset the modem; what it says is not examined. Each pause after a
  // command ends once its final result line is in; its length is the bound.
  reply.Send("ATZ");
  reply.Pause(100);
  reply.ReadAll(100, 100);

  state.PhoneDelay = kUnknownModelDelay;
  reply.Send("AT+GMM");
  reply.Pause(state.PhoneDelay);
  reply.ReadAll(100, 1500, [&] {
    const qsizetype model = link.ModemReply.indexOf(QLatin1String("MODEL="));
    if (model >= 0) {
      link.ModemReply.remove(0, model);
      const qsizetype quote = link.ModemReply.indexOf(QLatin1Char('"'));
      if (quote >= 0) link.ModemReply.truncate(quote);
      state.PhoneDelay = PhoneDelayForModel(link.ModemReply, state.PhoneDelay);
    }
  });
  const QString model = ModemInformation(reply.Own());
  link.phoneModel = model;

  reply.Send("AT+MODE=22");
  reply.Pause(2000);
  reply.ReadAll(state.PhoneDelay, 2000);
  link.ModemReply = TrimControls(link.ModemReply);

  // The switch's own result line decides, not whatever text was read last.
  const QByteArray result = reply.Result();
  bool switched = IsOk(result) || IsConnect(result);
  if (result.isEmpty()) {
    // No answer within the pause. A modem slow to answer may have switched
    // all the same: the probe tells, with the switch's late line (still
    // owed) passed over.
    const LineMode mode = reply.SendAndSee(ModeProbe(), kProbeMs);
    if (mode == LineMode::Obex) switched = true;
    // A modem that ignored the switch owes no line for it.
    if (mode == LineMode::Silent) reply.Forget();
  }
  if (switched) {
    link.modeSwitch = ObexSwitch::Mode22;
  } else {
    const QString failure = SwitchByMaker(link, reply, model);
    if (!failure.isEmpty()) {
      link.user().ShowLinkMessage(failure);
      return false;
    }
  }
  return true;
}

}  // namespace

ConnectOutcome ObexConnect(Link& link) {
  LinkState& state = link.state;
  link.modeSwitch = ObexSwitch::None;
  link.phoneModel.clear();
  if (link.speaksObex) {
    // Nothing to switch: the channel carries OBEX only, and an AT command
    // would be taken as the head of a packet.
    state.PhoneDelay = kObexChannelDelay;
    return OpenSession(link);
  }
  {
    // A Cancel (the window closing) does not cut the dialogue's waits: cut
    // short, a modem that switched would be taken for one that refused, and
    // be left in OBEX mode with no session to end. The dialogue ends within
    // its bounds; the CONNECT after it sees the Cancel and ends the session.
    Link::UncancellableScope uncancellable(link);
    if (!SwitchToObex(link)) return ConnectOutcome::InitFailed;
  }
  return OpenSession(link);
}

void LeaveObexMode(Link& link) {
  if (std::exchange(link.modeSwitch, ObexSwitch::None) == ObexSwitch::Sqwe) LeaveSqweMode(link);
}

bool ObexDisconnect(Link& link) {
  link.state.LoadRequest(DisconnectTemplate);
  bool answered = false;
  {
    Link::UncancellableScope uncancellable(link);
    answered = link.Transact();
  }
  link.state.IsConnected = false;
  LeaveObexMode(link);
  return answered;
}

}  // namespace telefilo
