// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "Link.h"

namespace telefilo {

enum class ConnectOutcome {
  Connected,      // IsConnected is true; the caller lists the current folder
  InitFailed,     // the modem could not be switched into OBEX mode
  ConnectFailed,  // the phone refused or did not answer the CONNECT
};

// The phone's pacing for a model entry (the reply text from "MODEL=" up to
// its first double quote), starting from `current`.
int32_t PhoneDelayForModel(const QString& entry, int32_t current);

// The phone's pacing by the way its modem was switched and its model, from
// the one table of pacing rules. For AT+MODE=22 phones `model` is the model
// entry as above; for the others the model as the phone names it.
int32_t PhoneDelayFor(ObexSwitch how, const QString& model, int32_t current);

// Whether `text` holds a modem's final result line ("OK", "ERROR",
// "CONNECT", "+CME ERROR: ...") with its CR LF, at the start of a line.
// `startsLine`: the text begins a line.
bool HasFinalResultLine(const QByteArray& text, bool startsLine);

// The information a modem gave in reply to a query such as AT+CGMI or
// AT+GMM: its first line that is neither the echoed command nor a result
// line, without the known prefixes ("+CGMI:", "+CGMM:", "+GMM:", "MODEL=",
// "Model:" ...) and quotes; control characters dropped, at most 60 characters.
QString ModemInformation(const QByteArray& reply);

// How the phones of a maker (as AT+CGMI names it) are switched into OBEX
// mode when they refuse AT+MODE=22.
ObexSwitch SwitchForMaker(const QString& maker);

// Whether a reply to AT+CPROT=? lists protocol 0 (OBEX) among its protocols.
bool ListsObexProtocol(const QByteArray& reply);

// Brings the modem into OBEX mode and opens the session: a probe that finds
// a phone still in OBEX mode (and ends its old session), the AT dialogue
// with AT+MODE=22, when the modem refuses that the switch of the phone's
// maker, then the OBEX CONNECT. On a port that speaks OBEX from the start
// (link.speaksObex) the CONNECT goes out at once, PhoneDelay 700. Shows the link messages of a
// failure. On success the caller shows the connected state, lets window messages run once, pauses
// PhoneDelay and lists the phone's current folder.
ConnectOutcome ObexConnect(Link& link);

// Ends the OBEX session, and takes the modem back to command mode where it
// does not go there by itself. The program is not connected afterwards
// whatever the phone answered. False when the phone did not answer the
// DISCONNECT: it may still be in OBEX mode.
bool ObexDisconnect(Link& link);

// After the session's DISCONNECT: takes the modem back to command mode where
// it does not go there by itself (Siemens), and forgets how it was switched.
void LeaveObexMode(Link& link);

}  // namespace telefilo
