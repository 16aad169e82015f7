#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "Link.h"

namespace telefilo {

enum class ConnectOutcome {
  Connected,      // IsConnected is true; the caller lists the current folder
  InitFailed,     // no "OK" after the switch to OBEX mode
  ConnectFailed,  // the phone refused or did not answer the CONNECT
};

// The phone's pacing for a model entry (the reply text from "MODEL=" up to
// its first double quote), starting from `current`.
int32_t PhoneDelayForModel(const QString& entry, int32_t current);

// Whether `text` holds a modem's final result line: "OK" or "ERROR" with its
// CR LF, at the start of a line. `startsLine`: the text begins a line.
bool HasFinalResultLine(const QByteArray& text, bool startsLine);

// The AT dialogue, the switch into OBEX mode and the OBEX CONNECT. Shows the
// link messages of a failure. On success the caller shows the connected
// state, lets window messages run once, pauses PhoneDelay and lists the
// phone's current folder.
ConnectOutcome ObexConnect(Link& link);

// Ends the OBEX session. The program is not connected afterwards whatever
// the phone answered.
void ObexDisconnect(Link& link);

}  // namespace telefilo
