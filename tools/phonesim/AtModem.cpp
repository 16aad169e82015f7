// SPDX-License-Identifier: GPL-3.0-or-later
#include "AtModem.h"

#include <algorithm>
#include <cctype>

namespace telefilo::sim {

namespace {

std::string Upper(std::string text) {
  // The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  // Only spaces and tabs are trimmed; a line of nothing else becomes empty.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A modem waits for "AT" and ignores what came before it, such as the rest
// of an OBEX packet sent while the line was still in command mode.
std::string FromAttention(const std::string& text) {
  // The search runs on an upper-case copy so that "at" matches too, but the text returned is cut
  // from the original. A line without "AT" is kept whole.
  const std::string upper = Upper(text);
  const auto at = upper.find("AT");
  return at == std::string::npos ? text : text.substr(at);
}

}  // namespace

std::optional<AtModem::Reply> AtModem::Push(char byte) {
  // NUL bytes are dropped. After kMaxLineLength bytes the rest are dropped and the line is
  // flagged.
  if (byte != '\r' && byte != '\n') {
    if (byte == '\0') return std::nullopt;
    if (line_.size() < kMaxLineLength) {
      line_.push_back(byte);
    } else {
      overlong_ = true;
    }
    return std::nullopt;
  }
  const bool overlong = overlong_;
  std::string command = Trim(FromAttention(line_));
  // The line is cleared before answering, so the next byte starts a fresh line.
  Reset();
  // An overlong line is answered ERROR even when an override exists, and it never switches to
  // OBEX.
  if (overlong) return Reply{command, {"ERROR"}, false};
  // An LF after a CR finds an empty line, so a CR LF pair gives just one reply.
  if (command.empty()) return std::nullopt;
  return Answer(std::move(command));
}

namespace {

struct Dialect {
  const char* name;
  const char* makerLine;  // what AT+CGMI answers
  const char* modelLine;  // what AT+GMM answers
  const char* switchCommand;
  const char* switchAnswer;
};

const Dialect& DialectOf(Maker maker) {
  static const Dialect kDialects[] = {
      {"motorola", "+CGMI: \"Motorola CE, Copyright 2000\"", "+GMM: \"MODEL=V3\"", "AT+MODE=22",
       "OK"},
      {"sonyericsson", "SONY ERICSSON", "K750i", "AT*EOBEX", "CONNECT"},
      {"ericsson", "ERICSSON", "T68", "AT*EOBEX", "CONNECT"},
      {"siemens", "SIEMENS", "S55", "AT^SQWE=3", "OK"},
      {"other", "PHONESIM", "Model: P100", "AT+CPROT=0", "CONNECT"},
  };
  // The table is indexed by the enum's value, so its rows must stay in the order of Maker's
  // declaration.
  return kDialects[static_cast<int>(maker)];
}

}  // namespace

std::optional<Maker> MakerByName(std::string_view name) {
  for (Maker maker :
       {Maker::Motorola, Maker::SonyEricsson, Maker::Ericsson, Maker::Siemens, Maker::Other}) {
    // Names are compared exactly, so letter case matters.
    if (name == DialectOf(maker).name) return maker;
  }
  return std::nullopt;
}

std::string AtModem::ModelLine() const {
  return modelLine_ ? *modelLine_ : DialectOf(maker_).modelLine;
}

std::vector<std::string> AtModem::DialectReply(const std::string& key) const {
  const Dialect& dialect = DialectOf(maker_);
  if (key == "ATZ" || key == "AT") return {"OK"};
  if (key == "AT+GMM" || key == "AT+CGMM") return {ModelLine(), "OK"};
  if (key == "AT+CGMI" || key == "AT+GMI") return {dialect.makerLine, "OK"};
  if (key == dialect.switchCommand) {
    // Siemens refuses the switch unless its mode is 0, e.g. while it is still 3 from an earlier
    // switch.
    if (maker_ == Maker::Siemens && sqwe_ != 0) return {"ERROR"};
    return {dialect.switchAnswer};
  }
  if (maker_ == Maker::Siemens) {
    if (key == "AT^SQWE?") return {"^SQWE: " + std::to_string(sqwe_), "OK"};
    if (key == "AT^SQWE=0") return {"OK"};
  }
  if (maker_ == Maker::Other && key == "AT+CPROT=?") return {"+CPROT: (0)", "OK"};
  return {"ERROR"};
}

AtModem::Reply AtModem::Answer(std::string command) {
  const std::string key = Upper(command);
  const Dialect& dialect = DialectOf(maker_);
  Reply reply;
  // An override takes the place of the dialect's reply for any command, including the switch.
  if (auto it = overrides_.find(key); it != overrides_.end()) {
    reply.lines = it->second;
  } else {
    reply.lines = DialectReply(key);
  }
  const bool answered = !reply.lines.empty();
  // The switch is taken only when the last line is the maker's usual answer, so an empty or
  // different override keeps the modem in command mode.
  reply.switchToObex =
      key == dialect.switchCommand && answered && reply.lines.back() == dialect.switchAnswer;
  if (maker_ == Maker::Siemens) {
    // The mode falls to 0 only when AT^SQWE=0 was really answered OK, so an override that answers
    // otherwise leaves it unchanged.
    if (key == "AT^SQWE=0" && answered && reply.lines.back() == "OK") sqwe_ = 0;
    if (reply.switchToObex) {
      sqwe_ = 3;
      reply.settle = true;
    }
  }
  reply.command = std::move(command);
  return reply;
}

std::string AtModem::Render(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void AtModem::SetReply(const std::string& command, std::vector<std::string> lines) {
  // The key is trimmed and upper-cased like an incoming command, so lookups in Answer match it.
  overrides_[Upper(Trim(command))] = std::move(lines);
}

void AtModem::Reset() {
  line_.clear();
  overlong_ = false;
}

}  // namespace telefilo::sim
