#pragma once

#include <QString>
#include <cstdint>

#include "LinkState.h"
#include "LinkUser.h"
#include "SerialPort.h"

namespace telefilo {

// The program's one link to the phone: the port, the link variables, and the
// transaction engine that sends a request from PacketBuffer and processes the
// phone's answers. Used only on the UI thread.
class Link {
 public:
  explicit Link(LinkUser& user) : user_(&user) {}
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;

  LinkState state;
  SerialPort port;
  // The text of the AT dialogue; every read of the connect dialogue replaces it.
  QString ModemReply;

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

  // Keeps a Cancel from stopping the transactions of its lifetime. The
  // DISCONNECT that ends a session runs under it: after a Cancel it is what
  // returns the phone to command mode, and an ABORT sent after it would go
  // unanswered and hold the program for the whole answer wait.
  class UncancellableScope {
   public:
    explicit UncancellableScope(Link& link) : link_(link) { ++link_.uncancellable_; }
    ~UncancellableScope() { --link_.uncancellable_; }
    UncancellableScope(const UncancellableScope&) = delete;
    UncancellableScope& operator=(const UncancellableScope&) = delete;

   private:
    Link& link_;
  };

  // Bounds of the event waits, in described milliseconds (before pacing).
  int AnswerWaitMs() const;  // for the head of an answer
  int HeadGapMs() const;     // between the bytes of a head
  int StallMs() const;       // for the rest of an answer to go on arriving

 private:
  bool Exchange();
  bool StoreGetData(uint8_t code, bool isGet);
  bool StoreData(const QByteArray& data, int packetLength, bool final);
  // Sends ABORT and takes its answer, within the answer wait, and drops it.
  void SendAbort();
  void DropAnswer();

  LinkUser* user_;
  int busy_ = 0;
  bool inTransaction_ = false;
  int uncancellable_ = 0;
  qsizetype listingBytes_ = 0;     // listing text of this transaction so far
  std::size_t receivedBytes_ = 0;  // data bytes stored in this transaction
};

}  // namespace telefilo
