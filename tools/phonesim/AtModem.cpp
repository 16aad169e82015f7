#include "AtModem.h"

#include <algorithm>
#include <cctype>

namespace telefilo::sim {

namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// A modem waits for "AT" and ignores what came before it, such as the rest
// of an OBEX packet sent while the line was still in command mode.
std::string FromAttention(const std::string& text) {
  const std::string upper = Upper(text);
  const auto at = upper.find("AT");
  return at == std::string::npos ? text : text.substr(at);
}

}  // namespace

std::optional<AtModem::Reply> AtModem::Push(char byte) {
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
  Reset();
  if (overlong) return Reply{command, {"ERROR"}, false};
  if (command.empty()) return std::nullopt;
  return Answer(std::move(command));
}

AtModem::Reply AtModem::Answer(std::string command) const {
  const std::string key = Upper(command);
  Reply reply;
  if (auto it = overrides_.find(key); it != overrides_.end()) {
    reply.lines = it->second;
  } else if (key == "ATZ" || key == "AT") {
    reply.lines = {"OK"};
  } else if (key == "AT+GMM") {
    reply.lines = {modelLine_, "OK"};
  } else if (key == "AT+MODE=22") {
    reply.lines = {"OK"};
  } else {
    reply.lines = {"ERROR"};
  }
  reply.switchToObex = key == "AT+MODE=22" && !reply.lines.empty() && reply.lines.back() == "OK";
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
  overrides_[Upper(Trim(command))] = std::move(lines);
}

void AtModem::Reset() {
  line_.clear();
  overlong_ = false;
}

}  // namespace telefilo::sim
