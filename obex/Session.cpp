#include "Session.h"

#include "Pacing.h"

namespace telefilo {

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

void SendAt(Link& link, const char* command) {
  link.port.PortWriteText(QByteArray(command) + kLineEnd);
}

// Reads what arrived into ModemReply until nothing more waits, pausing
// `pauseMs` after each read.
void DrainReplies(Link& link, int pauseMs) {
  while (link.port.PortReceivedCount() > 0) {
    link.port.PortReadText(link.ModemReply);
    Pacing::Pause(pauseMs);
  }
}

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

ConnectOutcome ObexConnect(Link& link) {
  LinkState& state = link.state;

  // Reset the modem; what it says is not examined.
  SendAt(link, "ATZ");
  Pacing::Pause(100);
  DrainReplies(link, 100);

  state.PhoneDelay = 1500;
  SendAt(link, "AT+GMM");
  Pacing::Pause(state.PhoneDelay);
  while (link.port.PortReceivedCount() > 0) {
    link.port.PortReadText(link.ModemReply);
    const qsizetype model = link.ModemReply.indexOf(QLatin1String("MODEL="));
    if (model >= 0) {
      link.ModemReply.remove(0, model);
      const qsizetype quote = link.ModemReply.indexOf(QLatin1Char('"'));
      if (quote >= 0) link.ModemReply.truncate(quote);
      state.PhoneDelay = PhoneDelayForModel(link.ModemReply, state.PhoneDelay);
    }
    Pacing::Pause(100);
  }

  SendAt(link, "AT+MODE=22");
  Pacing::Pause(2000);
  DrainReplies(link, state.PhoneDelay);

  link.ModemReply = TrimControls(link.ModemReply);
  if (!link.ModemReply.endsWith(QLatin1String("OK"))) {
    link.user().ShowLinkMessage(QStringLiteral("OBEX initialization failed !!!"));
    return ConnectOutcome::InitFailed;
  }
  Pacing::Pause(state.PhoneDelay);

  state.LoadRequest(ConnectTemplate);
  if (!link.Transact()) {
    link.user().ShowLinkMessage(QStringLiteral("Connection failed! Restart phone & program !!!"));
    return ConnectOutcome::ConnectFailed;
  }
  state.IsConnected = true;
  return ConnectOutcome::Connected;
}

void ObexDisconnect(Link& link) {
  link.state.LoadRequest(DisconnectTemplate);
  link.Transact();
  link.state.IsConnected = false;
}

}  // namespace telefilo
