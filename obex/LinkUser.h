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

  // Handles the pending window messages once; a Cancel click lands here.
  virtual void ProcessMessages() = 0;

  // File data arrived: `dataBytes` bytes were written to the transfer file out
  // of an answer whose rest was `packetLength` bytes long.
  virtual void FileDataReceived(int dataBytes, int packetLength) = 0;
};

}  // namespace telefilo
