// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "AtModem.h"
#include "Fault.h"
#include "FolderListingWriter.h"
#include "ObexServer.h"
#include "PseudoTerminal.h"

namespace telefilo::sim {

struct PhoneSimOptions {
  std::filesystem::path root;  // the phone's memory: a real folder on disk
  Maker maker = Maker::Motorola;
  // The line AT+GMM answers; unset, the maker's own.
  std::optional<std::string> modelLine{};
  // Start in OBEX mode, as a phone whose session never ended.
  bool startInObex = false;
  ServerStyle style = ServerStyle::Phone;
  uint16_t maxPacket = 8192;
  // Keep every request for ReceivedPackets and ReceivedAtCommands. Off, the
  // phone keeps only their counts, so a long session does not grow it.
  bool record = false;
  // Serve over a socket pair instead of a pseudo-terminal: the client's end
  // comes from TakeClientSocket(), as from a Bluetooth RFCOMM channel.
  bool socket = false;
};

// A simulated phone on a pseudo-terminal. Open SlavePath() as the phone's
// modem port: the phone answers AT commands (in its maker's dialect, see
// AtModem) until its maker's switch, then serves OBEX folder browsing on
// `root` until DISCONNECT; a Siemens phone stays in OBEX mode until "+++"
// arrives after a quiet line (the switch guard), and answers OK to it.
//
// What the client sees in OBEX mode (phone style):
//   CONNECT     A0 00 1F 10 00 <max packet> CB 00 00 00 01 4A 00 13 <target>;
//               C3 00 03 without the folder-browsing Target
//   DISCONNECT  A0 00 03, back to AT mode (a new CONNECT starts at the root)
//   SETPATH     A0 00 03; C4 00 03 for a missing child or the root's parent
//               (without "don't create", flags bit 1, a missing child is made;
//               C3 00 03 when it cannot be);
//               C0 00 03 for "." / ".." / a name with '/'
//   GET         90 LL LL 48 LL LL <data> per packet, answering each 83 00 03,
//               then A0 00 06 49 00 03; C4 00 03 for a missing file
//   PUT         90 00 03 to each 02 packet, A0 00 03 to the 82 packet; a PUT
//               with a Name and no Body/End-of-Body deletes (C4 when missing)
//   ABORT       A0 00 03;  unknown opcodes D1 00 03;  anything but CONNECT,
//               DISCONNECT and ABORT before a CONNECT: C3 00 03
//   a request longer than the largest packet: C0 00 03 (consumed whole)
//
// A worker thread runs the phone from construction to destruction. Every
// setter and accessor is thread-safe and may be used while the client talks;
// a changed setting applies from the next request on.
class PhoneSim {
 public:
  explicit PhoneSim(PhoneSimOptions options);  // throws std::system_error
  ~PhoneSim();

  PhoneSim(const PhoneSim&) = delete;
  PhoneSim& operator=(const PhoneSim&) = delete;

  // The pseudo-terminal the client opens, e.g. /dev/pts/7; empty on a socket.
  std::string SlavePath() const { return pty_.SlavePath(); }
  // The client's end of the socket pair (options.socket), once; -1 after.
  int TakeClientSocket() { return pty_.TakeClientSocket(); }

  // Knobs.
  void SetMaker(Maker maker);           // the dialect from the next command on
  void SetModelLine(std::string line);  // the line AT+GMM answers before OK
  // Replaces the reply lines of an AT command; {} makes the phone ignore it.
  // The maker's switch goes over to OBEX exactly when its last reply line is
  // its usual answer ("OK" or "CONNECT").
  void SetAtReply(const std::string& command, std::vector<std::string> lines);
  void ClearAtReplies();
  void SetStyle(ServerStyle style);
  void SetStandardStyle(bool standard) {
    SetStyle(standard ? ServerStyle::Standard : ServerStyle::Phone);
  }
  void SetMaxPacket(uint16_t size);  // at least 32
  // Sends every byte on its own with this pause before it: a slow line. 0: off.
  void SetTrickle(std::chrono::milliseconds perByte);
  // Paces OBEX answers like a serial line of `baud` (ten bits a byte) with
  // `latency` of thinking per request: an answer starts once the request's
  // bytes would have arrived and the latency has passed, and its bytes leave
  // no faster than the line carries them. 0 baud: off.
  void SetLinkPace(int baud, std::chrono::microseconds latency);
  // Bytes of every answer sent so far, AT replies included.
  std::uint64_t SentBytes() const { return sentBytes_; }
  void AddFault(Fault fault);
  void ClearFaults();
  // Line knobs of the AT dialogue and of the line itself.
  // The line drops when `command` (any case) arrives, before any reply.
  void SetAtHangUp(std::string command);
  // Echo each AT command line back, as a modem with echo on does:
  // "ATZ" CR, then CR LF before the reply lines.
  void SetAtEcho(bool echo);
  // The reply to `command` goes out in two parts: its first `splitAt` bytes,
  // then after `pause` the rest. splitAt 0 delays the whole reply. Each
  // command keeps its own.
  void SetAtReplyPause(const std::string& command, std::size_t splitAt,
                       std::chrono::milliseconds pause);
  // A Siemens modem's guard: how long the line must have been quiet before
  // "+++" for it to count as the escape, and how long after AT^SQWE=3 the
  // phone drops what arrives before it serves OBEX. 0: none.
  void SetSwitchGuard(std::chrono::milliseconds guard);
  // The Siemens modem's mode, as AT^SQWE? reports it.
  void SetSqweMode(int mode);
  // The escape "+++" also needs the switch guard of quiet after it: the OK
  // comes once the guard has passed, and anything that arrives before that
  // makes the escape data, the line staying in OBEX mode.
  void SetEscapeTrailingGuard(bool on);
  // From the next OBEX request on, noise (bytes of no response code) streams
  // without end instead of answers, until switched off.
  void SetNoise(bool on);

  // What the phone received: every OBEX request packet and every AT command
  // line (without its CR), in order; empty unless the options asked to record.
  std::vector<std::vector<uint8_t>> ReceivedPackets() const;
  std::vector<std::string> ReceivedAtCommands() const;  // the escape as "+++"
  // Every byte received, in order; empty unless the options asked to record.
  std::vector<uint8_t> ReceivedBytes() const;
  void ClearReceived();
  // Wait until at least `count` packets / commands have been received since
  // the last ClearReceived(); false when `bound` passed first.
  bool WaitForPackets(std::size_t count, std::chrono::milliseconds bound) const;
  bool WaitForAtCommands(std::size_t count, std::chrono::milliseconds bound) const;

  bool InObexMode() const;
  std::string CurrentFolder() const;  // "/" or "/Pictures/Holiday"
  bool HungUp() const;                // a HangUp fault closed the line

 private:
  struct LinkPace {
    int baud = 0;
    std::chrono::microseconds latency{0};
  };
  struct Outgoing {
    std::vector<uint8_t> bytes;
    bool hangUp = false;                       // close the line once these bytes are taken
    std::size_t requestBytes = 0;              // of the OBEX request this answers
    std::chrono::milliseconds pauseBefore{0};  // wait this long before sending
    bool thenNoise = false;                    // stream noise once these bytes are out
    bool escape = false;  // the OK of an escape that anything arriving first makes void
  };
  bool StreamNoise();

  void Run();
  // `quiet`: how long the line was quiet before these bytes. Needs mutex_.
  std::vector<Outgoing> Take(const uint8_t* data, std::size_t size,
                             std::chrono::steady_clock::duration quiet);
  // The escape's "+" bytes taken so far turn out to be data.
  void DropEscape();
  Outgoing AnswerPacket(const std::vector<uint8_t>& packet);  // needs mutex_
  bool Send(const Outgoing& out, std::chrono::milliseconds trickle, LinkPace pace);
  bool PauseUntil(std::chrono::steady_clock::time_point when);  // false when stopping
  bool WaitWritable();
  bool PauseFor(std::chrono::milliseconds time);  // false when stopping
  void DropLine();

  PseudoTerminal pty_;
  int stopFd_ = -1;  // eventfd: wakes the worker to end
  std::thread worker_;

  mutable std::mutex mutex_;
  mutable std::condition_variable received_;
  AtModem modem_;
  ObexServer server_;
  bool obexMode_ = false;
  bool skipLineFeed_ = false;  // the LF that may follow the CR of AT+MODE=22
  bool hungUp_ = false;
  std::vector<uint8_t> pending_;  // the OBEX packet being assembled
  std::deque<Fault> faults_;
  std::chrono::milliseconds trickle_{0};
  LinkPace pace_;
  std::atomic<std::uint64_t> sentBytes_{0};
  std::string atHangUp_;  // upper case; empty: none
  bool atEcho_ = false;
  struct AtReplyPause {
    std::size_t split = 0;
    std::chrono::milliseconds pause{0};
  };
  std::map<std::string, AtReplyPause> atPauses_;  // by upper-case command
  bool noise_ = false;
  std::chrono::milliseconds switchGuard_{0};
  bool escapeTrailingGuard_ = false;
  std::size_t escape_ = 0;  // "+" bytes of an escape taken in OBEX mode
  std::chrono::steady_clock::time_point obexReadyAt_;
  std::chrono::steady_clock::time_point lastArrival_ = std::chrono::steady_clock::now();
  bool record_ = false;
  std::size_t packetCount_ = 0;  // since the last ClearReceived
  std::size_t atCount_ = 0;
  std::vector<std::vector<uint8_t>> packets_;
  std::vector<std::string> atCommands_;
  std::vector<uint8_t> bytes_;
};

}  // namespace telefilo::sim
