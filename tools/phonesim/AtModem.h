#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace telefilo::sim {

// The phone's modem in command mode. Commands are lines ended by CR (an LF
// may follow, empty lines are ignored); nothing is echoed. Each reply line is
// sent as its text followed by CR LF.
//
//   ATZ, AT          -> OK
//   AT+GMM           -> the model line, then OK
//   AT+MODE=22       -> OK, and the modem hands the line to OBEX
//   anything else    -> ERROR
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
  };

  // Takes one received byte; returns a reply when it completes a command line.
  std::optional<Reply> Push(char byte);

  // The reply lines as they go on the line: each followed by CR LF.
  static std::string Render(const std::vector<std::string>& lines);

  void SetModelLine(std::string line) { modelLine_ = std::move(line); }
  const std::string& ModelLine() const { return modelLine_; }

  // Replaces the reply of `command` (case-insensitive) by `lines`; an empty
  // list makes the modem ignore the command. AT+MODE=22 still switches to
  // OBEX exactly when the last reply line is "OK".
  void SetReply(const std::string& command, std::vector<std::string> lines);
  void ClearReplies() { overrides_.clear(); }

  // Forgets a half-received line (when the line is handed back from OBEX).
  void Reset();

 private:
  Reply Answer(std::string command) const;

  std::string line_;
  bool overlong_ = false;
  std::string modelLine_ = kDefaultModelLine;
  std::map<std::string, std::vector<std::string>> overrides_;  // keyed by upper case
};

}  // namespace telefilo::sim
