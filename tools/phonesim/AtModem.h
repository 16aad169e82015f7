// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace telefilo::sim {

// The makers whose modems the phone can speak like. Each goes over to OBEX
// with its own command and answers ERROR to the other makers' commands.
enum class Maker {
  Motorola,      // AT+MODE=22 -> OK
  SonyEricsson,  // AT*EOBEX -> CONNECT
  Ericsson,      // AT*EOBEX -> CONNECT
  Siemens,       // AT^SQWE=3 -> OK; stays in OBEX mode until "+++"
  Other,         // AT+CPROT=0 -> CONNECT (3GPP TS 27.007)
};

// "motorola", "sonyericsson", "ericsson", "siemens", "other".
std::optional<Maker> MakerByName(std::string_view name);

// The phone's modem in command mode. Commands are lines ended by CR (an LF
// may follow, empty lines are ignored); nothing is echoed. Each reply line is
// sent as its text followed by CR LF.
//
//   ATZ, AT                 -> OK
//   AT+GMM, AT+CGMM         -> the model line, then OK
//   AT+CGMI, AT+GMI         -> the maker's line, then OK
//   the maker's switch      -> see Maker; the modem hands the line to OBEX
//   Siemens: AT^SQWE?       -> "^SQWE: <mode>", OK;  AT^SQWE=0 -> OK;
//            AT^SQWE=3      -> OK from mode 0 only, else ERROR
//   Other: AT+CPROT=?       -> "+CPROT: (0)", OK
//   anything else           -> ERROR
//
// Commands are matched without regard to letter case.
class AtModem {
 public:
  static constexpr std::size_t kMaxLineLength = 256;
  static inline const std::string kDefaultModelLine = "+GMM: \"MODEL=V3\"";

  struct Reply {
    std::string command;             // the command as received, for the record
    std::vector<std::string> lines;  // reply lines without their CR LF
    bool switchToObex = false;
    // The line goes over to OBEX only a moment after the reply (Siemens).
    bool settle = false;
  };

  // Takes one received byte; returns a reply when it completes a command line.
  std::optional<Reply> Push(char byte);

  // The reply lines as they go on the line: each followed by CR LF.
  static std::string Render(const std::vector<std::string>& lines);

  void SetMaker(Maker maker) { maker_ = maker; }
  Maker GetMaker() const { return maker_; }
  // A Siemens modem stays in OBEX mode after DISCONNECT, and leaves it on
  // the escape "+++".
  bool KeepsObexAfterDisconnect() const { return maker_ == Maker::Siemens; }
  // The Siemens modem's mode, as AT^SQWE? reports it (3 while in OBEX).
  void SetSqweMode(int mode) { sqwe_ = mode; }

  // The line AT+GMM answers; unset, the maker's own.
  void SetModelLine(std::string line) { modelLine_ = std::move(line); }
  std::string ModelLine() const;

  // Replaces the reply of `command` (case-insensitive) by `lines`; an empty
  // list makes the modem ignore the command. The maker's switch still goes
  // over to OBEX exactly when the last reply line is its usual answer.
  void SetReply(const std::string& command, std::vector<std::string> lines);
  void ClearReplies() { overrides_.clear(); }

  // Forgets a half-received line (when the line is handed back from OBEX).
  void Reset();

 private:
  Reply Answer(std::string command);
  std::vector<std::string> DialectReply(const std::string& key) const;

  std::string line_;
  bool overlong_ = false;
  Maker maker_ = Maker::Motorola;
  int sqwe_ = 0;
  std::optional<std::string> modelLine_;
  std::map<std::string, std::vector<std::string>> overrides_;  // keyed by upper case
};

}  // namespace telefilo::sim
