// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <utility>

#include "LinkState.h"
#include "LinkUser.h"
#include "SerialPort.h"

namespace telefilo {

class AnswerScanner;

// How the phone's modem went over to OBEX mode; the way back depends on it.
enum class ObexSwitch {
  None,    // not switched by the program (found in OBEX mode already)
  Mode22,  // AT+MODE=22
  Eobex,   // AT*EOBEX (Sony Ericsson, Ericsson)
  Sqwe,    // AT^SQWE=3 (Siemens): stays in OBEX mode after DISCONNECT
  Cprot,   // AT+CPROT=0 (3GPP TS 27.007)
};

// The program's one link to the phone: the port, the link variables, and the
// transaction engine that sends a request from PacketBuffer and processes the
// phone's answers. Used by one thread at a time: the phone thread while a
// command runs.
class Link {
 public:
  explicit Link(LinkUser& user) : user_(&user) { port.SetAbortFlag(&state.AbortRequested); }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  LinkState state;
  SerialPort port;
  // The text of the AT dialogue; every read of the connect dialogue replaces it.
  QString ModemReply;
  // How the modem of the session was switched into OBEX mode.
  ObexSwitch modeSwitch = ObexSwitch::None;
  // The port is a channel on which the phone speaks OBEX from the start (its
  // Bluetooth File Transfer service): no AT dialogue. Set by whoever opens
  // the port.
  bool speaksObex = false;

  // The phone's model as its modem named it at the last connect; empty when
  // it did not say (a phone found still in OBEX mode is never asked).
  QString phoneModel;

  LinkUser& user() { return *user_; }

  // Sends the request in PacketBuffer and handles the answers until the final
  // one, an error, a failure or a Cancel. True when the last answer was
  // accepted and the user did not cancel.
  bool Transact();

  // Finds the head of an answer; returns the length of its rest and sets
  // `code` (0 when no answer was found).
  uint16_t ReadResponseHeader(uint8_t& code);

  // Stores the next `count` bytes in PacketBuffer and sets PacketLength.
  // False, with a message, when the answer stalls or does not fit.
  bool ReadResponseRest(uint16_t count);

  // Whether a phone command is running. While one runs, the engine lets
  // window messages through, and no second command may start: it would
  // overwrite PacketBuffer under the first.
  bool Busy() const { return busy_ > 0; }

  // Marks a phone command as running for its lifetime.
  class BusyScope {
   public:
    explicit BusyScope(Link& link) : link_(link) { ++link_.busy_; }
    ~BusyScope() { --link_.busy_; }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

   private:
    Link& link_;
  };

  // Hands what the engine tells the user to `user` for its lifetime (a
  // transfer counts the bytes of a download on their way).
  class UserScope {
   public:
    UserScope(Link& link, LinkUser& user) : link_(link), old_(link.user_) { link.user_ = &user; }
    ~UserScope() { link_.user_ = old_; }
    UserScope(const UserScope&) = delete;
    UserScope& operator=(const UserScope&) = delete;

   private:
    Link& link_;
    LinkUser* old_;
  };

  // Keeps a Cancel from stopping the transactions of its lifetime. The
  // DISCONNECT that ends a session runs under it: after a Cancel it is what
  // returns the phone to command mode, and an ABORT sent after it would go
  // unanswered and hold the program for the whole answer wait.
  class UncancellableScope {
   public:
    explicit UncancellableScope(Link& link) : link_(link) {
      ++link_.uncancellable_;
      link_.port.SetAbortFlag(nullptr);  // nor do its waits end at a Cancel
    }
    ~UncancellableScope() {
      if (--link_.uncancellable_ == 0) link_.port.SetAbortFlag(&link_.state.AbortRequested);
    }
    UncancellableScope(const UncancellableScope&) = delete;
    UncancellableScope& operator=(const UncancellableScope&) = delete;

   private:
    Link& link_;
  };

  // Bounds of the event waits, in described milliseconds (before pacing).
  int AnswerWaitMs() const;  // for the head of an answer
  int HeadGapMs() const;     // between the bytes of a head
  int StallMs() const;       // for the rest of an answer to go on arriving
  // How long the line must stay quiet before the phone counts as done with
  // a request that went wrong. PhoneDelay is the pause the phone's model
  // needs between two steps, so a phone still busy with the old request
  // speaks up within it; the bytes of one answer follow each other far
  // faster than 300 ms even at 9600 baud.
  int QuietMs() const;

  // What the last Transact ended with. The response code of the last answer
  // it handled (0x90 for a PUT packet the phone wants more of, 0xA0 for a
  // request the phone completed), 0 when it ended without a whole answer.
  uint8_t LastAnswerCode() const { return lastAnswerCode_; }
  // The object length the answers of the last GET announced in a Length
  // header, if they did.
  std::optional<uint32_t> AnnouncedLength() const { return announcedLength_; }
  // Data bytes the last Transact stored.
  std::size_t ReceivedBytes() const { return receivedBytes_; }
  // The system's reason when the last Transact could not write the file
  // data; empty otherwise. The caller names the file in its message.
  QString FileWriteError() const { return fileWriteError_; }

  // Stops the GET or PUT in progress on the phone (ABORT) and waits until
  // the phone is done with it. False when the phone could not be brought
  // back in step; the session is then over (see SessionLost).
  bool AbortOperation();

  // The phone could not be brought back in step after a request went wrong
  // (its ABORT went unanswered, or it would not stop sending): the session
  // was ended and IsConnected is false. The text says so, for the one
  // message whoever ran the command shows; empty when nothing was lost.
  // Stays until taken or the next CONNECT.
  bool SessionLost() const { return !sessionLost_.isEmpty(); }
  QString TakeSessionLost() { return std::exchange(sessionLost_, QString()); }
  void ClearSessionLost() { sessionLost_.clear(); }

  // Drops everything that arrives until the line has been quiet for
  // QuietMs; false when it never goes quiet within the stall bound.
  bool WaitForQuiet();

 private:
  bool Exchange();
  bool StoreGetData(uint8_t code, bool isGet);
  bool StoreData(const QByteArray& data, int packetLength);
  // A request did not end with its final answer: nothing more may be sent
  // until the phone is done with it. Brings the link back in step, or ends
  // the session when it cannot; returns false for the caller to pass on.
  // What the phone still owes for a request that went wrong.
  enum class Owed {
    Nothing,  // its last answer was read whole (or is lost for good)
    Answer,   // its answer has not begun to come
    Rest,     // restOwed_ bytes of an answer under way
  };
  // A request did not end with its final answer: nothing more may be sent
  // until the phone is done with it. Lets what it owes go by, stops a GET
  // or PUT with ABORT, and waits for the line to go quiet; ends the session
  // when the phone cannot be brought back in step.
  bool OutOfStep(uint8_t opcode, bool cancelled, Owed owed);
  void Send(const uint8_t* request, std::size_t size);
  // Reads what waits into `scanner`, until it has seen `answers` heads (the
  // last one ending a request, when `lastFinal`) or the answer wait passed.
  void AwaitAnswers(AnswerScanner& scanner, int answers, bool lastFinal);
  void ScanWaiting(AnswerScanner& scanner);
  void EndLostSession(const QString& why);
  void DropErrorRest(uint16_t count);

  LinkUser* user_;
  int busy_ = 0;
  bool inTransaction_ = false;
  int uncancellable_ = 0;
  qsizetype listingBytes_ = 0;     // listing text of this transaction so far
  std::size_t receivedBytes_ = 0;  // data bytes stored in this transaction
  uint8_t lastAnswerCode_ = 0;
  std::optional<uint32_t> announcedLength_;
  QString fileWriteError_;
  QString sessionLost_;
  std::size_t restOwed_ = 0;  // of the answer whose rest stalled
  QStringList deferred_;      // messages shown once the link is back in step
  QByteArray scanned_;        // what arrived after an ABORT, for a second look
};

}  // namespace telefilo
