// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace telefilo {

// How the link reaches the person at the computer. The main window implements
// it with message boxes and its progress window; the command-line tool and the
// tests implement it with plain text.
class LinkUser {
 public:
  virtual ~LinkUser() = default;

  // A link-level message (owned by the main window, error icon, empty caption).
  virtual void ShowLinkMessage(const QString& text) = 0;

  // Called between the steps of a command, where a Cancel is served: a user
  // that learns of a Cancel by other means than AbortRequested (a stop
  // signal) raises the flag here. The window's Cancel raises it directly.
  virtual void ProcessMessages() = 0;

  // File data arrived: `dataBytes` bytes were written to the transfer file out
  // of an answer whose rest was `packetLength` bytes long. A download counts
  // them; nobody else needs to.
  virtual void FileDataReceived(int /*dataBytes*/, int /*packetLength*/) {}
};

}  // namespace telefilo
