#include "Session.h"

#include <chrono>
#include <cstring>
#include <functional>

#include "Pacing.h"

namespace telefilo {

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// Where the first final result line ("OK" or "ERROR" on a line of its own)
// in `text` ends, or -1 without one.
qsizetype FinalResultLineEnd(const QByteArray& text, bool startsLine) {
  qsizetype first = -1;
  for (const char* result : {"OK\r\n", "ERROR\r\n"}) {
    qsizetype from = 0;
    for (;;) {
      const qsizetype at = text.indexOf(result, from);
      if (at < 0) break;
      if (at == 0 ? startsLine : (text[at - 1] == '\n' || text[at - 1] == '\r')) {
        const qsizetype end = at + qsizetype(std::strlen(result));
        if (first < 0 || end < first) first = end;
        break;
      }
      from = at + 1;
    }
  }
  return first;
}

// The reply to one AT command, as far as it has arrived: decides when a pause
// after the command may end early.
class AtReply {
 public:
  explicit AtReply(Link& link) : link_(link) {}

  // Sends `command` and starts a new reply.
  void Send(const char* command) {
    // Bytes already waiting belong to an earlier reply: its result line
    // must not end this command's pause.
    const QByteArray waiting = link_.port.PeekReceived();
    // An earlier command whose result line has not come yet may still send
    // it (a modem slow to reset): that line is not this command's.
    owed_ = sent_ && !complete_ && FinalResultLineEnd(tail_ + waiting, tail_.isEmpty()) < 0;
    sent_ = true;
    tail_.clear();
    complete_ = false;
    stale_ = waiting.size();
    link_.port.PortWriteText(QByteArray(command) + kLineEnd);
  }

  // A pause of at most `ms` that ends as soon as the final result line has
  // arrived.
  void Pause(int ms) {
    const auto deadline = Clock::now() + Pacing::Scaled(ms);
    for (;;) {
      if (complete_) return;
      const QByteArray waiting = link_.port.PeekReceived();
      if (HasOwnFinalLine(tail_ + waiting.mid(stale_), tail_.isEmpty())) return;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0 || SerialPort::Interrupted()) return;
      link_.port.WaitForReceived(static_cast<int32_t>(waiting.size()) + 1, left);
    }
  }

  // PortReadText into ModemReply, noting whether the final line has come.
  void Read() {
    link_.port.PortReadText(link_.ModemReply);
    QByteArray text = tail_ + link_.ModemReply.toLatin1().mid(stale_);
    bool startsLine = tail_.isEmpty();
    stale_ = 0;
    if (owed_) {
      const qsizetype end = FinalResultLineEnd(text, startsLine);
      if (end >= 0) {
        owed_ = false;
        text = text.mid(end);
        startsLine = true;
      }
    }
    if (FinalResultLineEnd(text, startsLine) >= 0) complete_ = true;
    // Enough to see a result line that a read cut in two, and the line end
    // before it.
    tail_ = text.right(8);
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

 private:
  // Whether `text` holds this command's final result line, behind the one
  // an earlier command still owes.
  bool HasOwnFinalLine(const QByteArray& text, bool startsLine) const {
    const qsizetype end = FinalResultLineEnd(text, startsLine);
    if (end < 0 || !owed_) return end >= 0;
    return FinalResultLineEnd(text.mid(end), true) >= 0;
  }

  Link& link_;
  QByteArray tail_;      // the end of the reply read so far
  qsizetype stale_ = 0;  // bytes of an earlier reply at the front of the queue
  bool complete_ = false;
  bool sent_ = false;
  bool owed_ = false;  // an earlier command's result line is still to come
};

bool IsTrimmed(QChar c) { return c.unicode() <= 32; }

QString TrimControls(const QString& text) {
  qsizetype begin = 0;
  qsizetype end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return text.mid(begin, end - begin);
}

}  // namespace

int32_t PhoneDelayForModel(const QString& entry, int32_t current) {
  struct Rule {
    const char* prefix;
    int32_t delay;
  };
  // Later rules override earlier ones.
  static constexpr Rule kRules[] = {
      {"MODEL=V", 700}, {"MODEL=E", 700}, {"MODEL=V1", 1500}, {"MODEL=V2", 1500}, {"MODEL=V6", 300},
  };
  int32_t delay = current;
  for (const Rule& rule : kRules) {
    if (entry.startsWith(QLatin1String(rule.prefix), Qt::CaseSensitive)) delay = rule.delay;
  }
  return delay;
}

bool HasFinalResultLine(const QByteArray& text, bool startsLine) {
  return FinalResultLineEnd(text, startsLine) >= 0;
}

ConnectOutcome ObexConnect(Link& link) {
  LinkState& state = link.state;
  AtReply reply(link);

  // Reset the modem; what it says is not examined. Each pause after a
  // command ends once its final result line is in; its length is the bound.
  reply.Send("ATZ");
  reply.Pause(100);
  reply.ReadAll(100, 100);

  state.PhoneDelay = 1500;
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

  reply.Send("AT+MODE=22");
  reply.Pause(2000);
  reply.ReadAll(state.PhoneDelay, 2000);

  link.ModemReply = TrimControls(link.ModemReply);
  if (!link.ModemReply.endsWith(QLatin1String("OK"))) {
    link.user().ShowLinkMessage(QStringLiteral("OBEX initialization failed !!!"));
    return ConnectOutcome::InitFailed;
  }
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

void ObexDisconnect(Link& link) {
  link.state.LoadRequest(DisconnectTemplate);
  {
    Link::UncancellableScope uncancellable(link);
    link.Transact();
  }
  link.state.IsConnected = false;
}

}  // namespace telefilo
