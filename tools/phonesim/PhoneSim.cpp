// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhoneSim.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <system_error>

#include "Framing.h"

namespace telefilo::sim {

namespace {

// How long a hang-up waits for the client to take the bytes sent before it.
constexpr std::chrono::milliseconds kHangUpGrace{2000};
// How often DropLine checks whether the client has read the bytes sent before a hang-up.
constexpr std::chrono::milliseconds kHangUpStep{2};

// Continue and success codes, with and without the final bit. A Code fault with one of these
// leaves the transfers in progress as they were.
bool IsGoodCode(uint8_t code) {
  return code == kRespContinueNotFinal || code == kRespSuccessNotFinal || code == kRespContinue ||
         code == kRespSuccess;
}

// The same header offsets ObexServer uses, so faults match the Name the server itself decodes.
std::size_t HeadersOffset(uint8_t opcode) {
  if (opcode == kOpConnect) return 7;
  if (opcode == kOpSetPath) return 5;
  return 3;
}

}  // namespace

// Everything is set up before the worker thread starts, so Run sees the finished state. An eventfd
// failure throws before any thread exists.
PhoneSim::PhoneSim(PhoneSimOptions options)
    : pty_(options.socket ? PseudoTerminal(PseudoTerminal::SocketPair{}) : PseudoTerminal()),
      server_(options.root),
      record_(options.record) {
  modem_.SetMaker(options.maker);
  if (options.modelLine) modem_.SetModelLine(std::move(*options.modelLine));
  if (options.startInObex) {
    obexMode_ = true;
    // A Siemens phone in OBEX mode got there through AT^SQWE=3.
    if (options.maker == Maker::Siemens) modem_.SetSqweMode(3);
  }
  server_.SetStyle(options.style);
  server_.SetMaxPacket(options.maxPacket);
  stopFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
  worker_ = std::thread([this] { Run(); });
}

// Writing to the eventfd wakes Run's poll, and any event on it ends the loop. The descriptor is
// closed only after join, so the worker never polls a closed one.
PhoneSim::~PhoneSim() {
  const uint64_t one = 1;
  [[maybe_unused]] const auto written = write(stopFd_, &one, sizeof one);
  worker_.join();
  close(stopFd_);
}

// Each setter takes mutex_, the lock the worker holds while it reads these settings.
void PhoneSim::SetMaker(Maker maker) {
  std::lock_guard lock(mutex_);
  modem_.SetMaker(maker);
}

void PhoneSim::SetSwitchGuard(std::chrono::milliseconds guard) {
  std::lock_guard lock(mutex_);
  switchGuard_ = guard;
}

void PhoneSim::SetEscapeTrailingGuard(bool on) {
  std::lock_guard lock(mutex_);
  escapeTrailingGuard_ = on;
}

void PhoneSim::SetSqweMode(int mode) {
  std::lock_guard lock(mutex_);
  modem_.SetSqweMode(mode);
}

void PhoneSim::SetModelLine(std::string line) {
  std::lock_guard lock(mutex_);
  modem_.SetModelLine(std::move(line));
}

void PhoneSim::SetAtReply(const std::string& command, std::vector<std::string> lines) {
  std::lock_guard lock(mutex_);
  modem_.SetReply(command, std::move(lines));
}

void PhoneSim::ClearAtReplies() {
  std::lock_guard lock(mutex_);
  modem_.ClearReplies();
}

void PhoneSim::SetStyle(ServerStyle style) {
  std::lock_guard lock(mutex_);
  server_.SetStyle(style);
}

void PhoneSim::SetMaxPacket(uint16_t size) {
  std::lock_guard lock(mutex_);
  server_.SetMaxPacket(size);
}

void PhoneSim::SetTrickle(std::chrono::milliseconds perByte) {
  std::lock_guard lock(mutex_);
  trickle_ = perByte;
}

void PhoneSim::SetLinkPace(int baud, std::chrono::microseconds latency) {
  std::lock_guard lock(mutex_);
  // A negative baud rate becomes 0, which Send treats as unpaced.
  pace_ = {std::max(0, baud), latency};
}

// Faults are appended; AnswerPacket tries them in this order.
void PhoneSim::AddFault(Fault fault) {
  std::lock_guard lock(mutex_);
  faults_.push_back(std::move(fault));
}

namespace {
// Hang-up and pause commands are stored upper-cased and compared with the upper-cased command, so
// matching ignores case.
std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}
}  // namespace

void PhoneSim::SetAtHangUp(std::string command) {
  std::lock_guard lock(mutex_);
  // An empty command disables the hang-up.
  atHangUp_ = UpperCase(std::move(command));
}

void PhoneSim::SetAtEcho(bool echo) {
  std::lock_guard lock(mutex_);
  atEcho_ = echo;
}

void PhoneSim::SetAtReplyPause(const std::string& command, std::size_t splitAt,
                               std::chrono::milliseconds pause) {
  std::lock_guard lock(mutex_);
  atPauses_[UpperCase(command)] = {splitAt, pause};
}

void PhoneSim::SetNoise(bool on) {
  std::lock_guard lock(mutex_);
  noise_ = on;
}

void PhoneSim::ClearFaults() {
  std::lock_guard lock(mutex_);
  faults_.clear();
}

std::vector<std::vector<uint8_t>> PhoneSim::ReceivedPackets() const {
  std::lock_guard lock(mutex_);
  return packets_;
}

std::vector<std::string> PhoneSim::ReceivedAtCommands() const {
  std::lock_guard lock(mutex_);
  return atCommands_;
}

std::vector<uint8_t> PhoneSim::ReceivedBytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

// The counters are reset too, so WaitForPackets and WaitForAtCommands count from this point.
void PhoneSim::ClearReceived() {
  std::lock_guard lock(mutex_);
  packets_.clear();
  atCommands_.clear();
  bytes_.clear();
  packetCount_ = 0;
  atCount_ = 0;
}

// The count is a total since the last ClearReceived, not a number of new packets. Returns false if
// it is not reached within `bound`.
bool PhoneSim::WaitForPackets(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return received_.wait_for(lock, bound, [&] { return packetCount_ >= count; });
}

bool PhoneSim::WaitForAtCommands(std::size_t count, std::chrono::milliseconds bound) const {
  std::unique_lock lock(mutex_);
  return received_.wait_for(lock, bound, [&] { return atCount_ >= count; });
}

bool PhoneSim::InObexMode() const {
  std::lock_guard lock(mutex_);
  return obexMode_;
}

std::string PhoneSim::CurrentFolder() const {
  std::lock_guard lock(mutex_);
  return server_.CurrentFolder();
}

bool PhoneSim::HungUp() const {
  std::lock_guard lock(mutex_);
  return hungUp_;
}

void PhoneSim::Run() {
  uint8_t buffer[4096];
  while (true) {
    pollfd fds[2] = {{stopFd_, POLLIN, 0}, {pty_.MasterFd(), POLLIN, 0}};
    // After a hang-up only the stop request is left to wait for.
    const nfds_t count = pty_.IsOpen() ? 2 : 1;
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the stop descriptor, including an error, ends the thread.
    if (fds[0].revents != 0) return;
    if (count < 2 || fds[1].revents == 0) continue;

    const ssize_t n = read(pty_.MasterFd(), buffer, sizeof buffer);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    // A read of 0 or a lasting error.
    if (n <= 0) {
      // The line has gone from under the phone (the phone keeps the slave
      // open, so this is not the client closing): wait out the slot instead
      // of spinning on the error.
      if (!PauseFor(std::chrono::milliseconds(50))) return;
      continue;
    }

    std::vector<Outgoing> answers;
    std::chrono::milliseconds trickle;
    LinkPace pace;
    bool noise = false;
    {
      std::lock_guard lock(mutex_);
      const auto now = std::chrono::steady_clock::now();
      // `quiet` is the time since the previous read, which the escape guard compares with
      // switchGuard_.
      answers = Take(buffer, static_cast<std::size_t>(n), now - lastArrival_);
      lastArrival_ = now;
      trickle = trickle_;
      pace = pace_;
      // While noise is on in OBEX mode, the input is still processed and recorded, but its answers
      // are dropped for the noise stream.
      noise = noise_ && obexMode_;
    }
    if (noise) {
      if (!StreamNoise()) return;
      continue;
    }
    // Notified after Take has updated the counters the waiters check.
    received_.notify_all();
    for (const auto& out : answers) {
      // pauseBefore comes from Late faults, AT reply pauses and the escape guard.
      if (out.pauseBefore.count() > 0 && !PauseFor(out.pauseBefore)) return;
      if (out.escape) {
        pollfd line{pty_.MasterFd(), POLLIN, 0};
        // After the guard pause, any waiting input cancels the escape: the line goes back to OBEX
        // and the OK is never sent.
        if (poll(&line, 1, 0) > 0 && (line.revents & POLLIN) != 0) {
          // The line was not quiet after the escape: it was data.
          std::lock_guard lock(mutex_);
          obexMode_ = true;
          server_.Reset();
          continue;
        }
      }
      // Send returns false only when the phone is stopping.
      if (!Send(out, trickle, pace)) return;
      // Once noise starts, the rest of this read's answers are dropped.
      if (out.thenNoise) {
        {
          std::lock_guard lock(mutex_);
          noise_ = true;
        }
        if (!StreamNoise()) return;
        break;
      }
      // After the line drops, the remaining answers are dropped.
      if (out.hangUp) {
        DropLine();
        break;
      }
    }
  }
}

// Called with mutex_ held. In AT mode each byte goes to the modem; in OBEX mode the bytes build up
// packets, and the switch between them can happen in the middle of a read.
std::vector<PhoneSim::Outgoing> PhoneSim::Take(const uint8_t* data, std::size_t size,
                                               std::chrono::steady_clock::duration quiet) {
  std::vector<Outgoing> answers;
  const auto now = std::chrono::steady_clock::now();
  if (record_) bytes_.insert(bytes_.end(), data, data + size);
  for (std::size_t i = 0; i < size; ++i) {
    const uint8_t byte = data[i];
    if (!obexMode_) {
      auto reply = modem_.Push(static_cast<char>(byte));
      if (!reply) continue;
      ++atCount_;
      if (record_) atCommands_.push_back(reply->command);
      const std::string key = UpperCase(reply->command);
      // The hang-up command sends nothing and drops the line. The rest of this read is ignored.
      if (!atHangUp_.empty() && key == atHangUp_) {
        answers.push_back({{}, true});
        break;
      }
      std::string text = AtModem::Render(reply->lines);
      // With echo the command comes back with CR, then CR LF before any reply text, e.g.
      // "ATI\r\r\n" followed by the text.
      if (atEcho_) text = reply->command + "\r" + (text.empty() ? "" : "\r\n" + text);
      if (const auto paused = atPauses_.find(key); paused != atPauses_.end()) {
        // The split is clamped to the text. Example: split 4 on a 10-byte reply sends 4 bytes,
        // then 6 after the pause. With split 0 the whole reply waits.
        const std::size_t split = std::min(paused->second.split, text.size());
        if (split > 0)
          answers.push_back({std::vector<uint8_t>(text.begin(), text.begin() + split)});
        answers.push_back({std::vector<uint8_t>(text.begin() + split, text.end()), false, 0,
                           paused->second.pause});
      } else if (!text.empty()) {
        answers.push_back({std::vector<uint8_t>(text.begin(), text.end())});
      }
      // After the switch, a LF that may follow the command's CR is skipped, escape and packet
      // state are cleared, and with `settle` bytes arriving before obexReadyAt_ are lost.
      if (reply->switchToObex) {
        obexMode_ = true;
        skipLineFeed_ = true;
        escape_ = 0;
        pending_.clear();
        server_.Reset();
        if (reply->settle) obexReadyAt_ = now + switchGuard_;
      }
      continue;
    }

    // Still switching over: what comes is lost.
    if (now < obexReadyAt_) continue;
    if (skipLineFeed_) {
      skipLineFeed_ = false;
      if (byte == '\n') continue;
    }
    // The escape: "+++" at the start of a packet, after a quiet line.
    if (modem_.KeepsObexAfterDisconnect() && pending_.empty() && byte == '+' &&
        (escape_ > 0 || (i == 0 && quiet >= switchGuard_))) {
      if (++escape_ < 3) continue;
      // With the trailing guard, any bytes after the third '+' in the same read turn the pluses
      // back into packet data.
      if (escapeTrailingGuard_ && i + 1 < size) {
        // More bytes right behind it: no escape.
        DropEscape();
        continue;
      }
      escape_ = 0;
      obexMode_ = false;
      server_.Reset();
      modem_.Reset();
      ++atCount_;
      if (record_) atCommands_.push_back("+++");
      Outgoing ok{{'O', 'K', '\r', '\n'}};
      // With the trailing guard, the OK waits switchGuard_, and Run checks the line for input
      // before sending it.
      if (escapeTrailingGuard_) {
        ok.pauseBefore = switchGuard_;
        ok.escape = true;
      }
      answers.push_back(std::move(ok));
      continue;
    }
    // Any other byte first returns the pluses counted so far to the packet.
    DropEscape();
    pending_.push_back(byte);
    if (pending_.size() < 3) continue;
    // The length field is 16 bits, so a packet never exceeds 65535 bytes.
    const std::size_t length = std::max<std::size_t>(ReadU16(pending_.data() + 1), 3);
    if (pending_.size() < length) continue;

    std::vector<uint8_t> packet = std::move(pending_);
    // A moved-from vector is left in an unspecified state, so it is cleared before reuse.
    pending_.clear();
    ++packetCount_;
    if (record_) packets_.push_back(packet);
    const bool wasObex = obexMode_;
    answers.push_back(AnswerPacket(packet));
    answers.back().requestBytes = packet.size();
    // A DISCONNECT answered inside AnswerPacket can drop the line back to AT mode, and the modem
    // then starts afresh.
    if (wasObex && !obexMode_) modem_.Reset();
    if (answers.back().hangUp) break;  // nothing after the line drops
  }
  return answers;
}

PhoneSim::Outgoing PhoneSim::AnswerPacket(const std::vector<uint8_t>& packet) {
  const uint8_t opcode = packet[0];
  std::optional<std::string> name = ParseRequest(packet, HeadersOffset(opcode)).name;
  const bool transfer = opcode == kOpGet || opcode == kOpPut || opcode == kOpPutFinal;
  // Continuation packets carry no Name, so they match by the Name of the transfer in progress.
  if (!name && transfer) name = server_.NameInProgress();

  auto fault = faults_.end();
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->opcode && *it->opcode != opcode) continue;
    // A fault limited to a name never matches a request with no name, because an empty optional
    // differs from any string.
    if (it->name && it->name != name) continue;
    // A fault's skip counter goes down for each matching request it lets pass. A later fault in
    // the list can still act on that request.
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    fault = it;
    break;
  }

  // Runs the real server. A DISCONNECT ends OBEX mode unless the modem keeps it.
  auto handle = [&] {
    ObexServer::Answer answer = server_.Handle(packet);
    if (answer.backToAtMode && !modem_.KeepsObexAfterDisconnect()) obexMode_ = false;
    return std::move(answer.bytes);
  };

  if (fault == faults_.end()) return {handle()};
  // Copied before the erase, which would invalidate the iterator.
  const Fault acting = *fault;
  if (acting.once) faults_.erase(fault);

  switch (acting.kind) {
    case Fault::Kind::Code:
      if (!IsGoodCode(acting.code)) server_.ForgetTransfers();
      return {CodeAnswer(acting.code)};
    case Fault::Kind::NoAnswer:
      // An empty Outgoing sends nothing, and the server never sees the request.
      return {};
    case Fault::Kind::Raw:
      return {acting.bytes};
    case Fault::Kind::CutShort: {
      auto bytes = handle();
      // A count beyond the answer's size leaves the answer whole.
      bytes.resize(std::min(bytes.size(), acting.count));
      return {std::move(bytes)};
    }
    case Fault::Kind::Prefix: {
      auto bytes = acting.bytes;
      const auto answer = handle();
      bytes.insert(bytes.end(), answer.begin(), answer.end());
      return {std::move(bytes)};
    }
    case Fault::Kind::Late:
      return {handle(), false, 0, acting.delay};
    case Fault::Kind::Chatter: {
      Outgoing out{handle()};
      out.thenNoise = true;
      return out;
    }
    case Fault::Kind::HangUp: {
      auto bytes = handle();
      bytes.resize(std::min(bytes.size(), acting.count));
      return {std::move(bytes), true};
    }
  }
  // Reached only for a kind the switch does not list.
  return {handle()};
}

// Returns the withheld pluses to the packet as data. With escape_ at 0 nothing is added.
void PhoneSim::DropEscape() {
  pending_.insert(pending_.end(), escape_, '+');
  escape_ = 0;
}

// Returns true when noise is switched off or the line is closed, and false when the phone is
// stopping.
bool PhoneSim::StreamNoise() {
  // Bytes that start no answer (0x55 is no response code), in small bursts,
  // until the knob is switched off, the line goes or the phone stops.
  const std::vector<uint8_t> burst(64, 0x55);
  while (true) {
    {
      std::lock_guard lock(mutex_);
      if (!noise_ || !pty_.IsOpen()) return true;
    }
    if (!Send({burst}, std::chrono::milliseconds(0), LinkPace{})) return false;
    if (!PauseFor(std::chrono::milliseconds(1))) return false;
  }
}

// True when the full time passed, false when a stop was requested or poll failed.
bool PhoneSim::PauseFor(std::chrono::milliseconds time) {
  pollfd stop{stopFd_, POLLIN, 0};
  while (true) {
    const int ready = poll(&stop, 1, static_cast<int>(time.count()));
    if (ready < 0 && errno == EINTR) continue;
    return ready == 0;
  }
}

bool PhoneSim::WaitWritable() {
  pollfd fds[2] = {{stopFd_, POLLIN, 0}, {pty_.MasterFd(), POLLOUT, 0}};
  while (true) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (fds[0].revents != 0) return false;
    if (fds[1].revents & POLLOUT) return true;
    if (fds[1].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    return true;
  }
}

// ppoll waits with nanosecond precision, which the millisecond slices of a paced link need. The
// time left is worked out again after each interruption.
bool PhoneSim::PauseUntil(std::chrono::steady_clock::time_point when) {
  pollfd stop{stopFd_, POLLIN, 0};
  while (true) {
    const auto left = when - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) return true;
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    const int ready = ppoll(&stop, 1, &wait, nullptr);
    if (ready < 0 && errno == EINTR) continue;
    if (ready != 0) return false;
  }
}

bool PhoneSim::Send(const Outgoing& out, std::chrono::milliseconds trickle, LinkPace pace) {
  using std::chrono::steady_clock;
  const bool paced = pace.baud > 0;
  // Ten bits a byte on the line: start, eight data bits, stop.
  const auto wireTime = [&](std::size_t bytes) {
    return std::chrono::duration_cast<steady_clock::duration>(
        std::chrono::duration<double>(static_cast<double>(bytes) * 10.0 / pace.baud));
  };
  std::size_t step = out.bytes.size();
  steady_clock::time_point start;
  if (paced) {
    // The request's bytes took their time to arrive, then the phone thinks;
    // the answer leaves in slices of about a millisecond.
    start = steady_clock::now() + wireTime(out.requestBytes) + pace.latency;
    // Bytes per millisecond: 115200 baud gives 11, and 9600 gives 0, raised to 1.
    step = std::max<std::size_t>(1, static_cast<std::size_t>(pace.baud) / 10 / 1000);
  } else if (trickle.count() > 0) {
    // Trickle sends one byte per pause.
    step = 1;
  }
  std::size_t done = 0;
  while (done < out.bytes.size()) {
    const std::size_t want = std::min(step, out.bytes.size() - done);
    if (paced) {
      // A slice reaches the far side once its last byte has gone through.
      if (!PauseUntil(start + wireTime(done + want))) return false;
    } else if (trickle.count() > 0 && !PauseFor(trickle)) {
      return false;
    }
    std::size_t sent = 0;
    while (sent < want) {
      const ssize_t n = write(pty_.MasterFd(), out.bytes.data() + done + sent, want - sent);
      if (n > 0) {
        sent += static_cast<std::size_t>(n);
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && errno == EAGAIN) {
        if (!WaitWritable()) return false;  // the client is not reading: wait for room
      } else {
        // A write of 0 or a lasting error drops the rest of the answer. It returns true so Run
        // keeps serving.
        return true;  // the line is gone; drop the answer
      }
    }
    done += sent;
    sentBytes_ += sent;
  }
  return true;
}

void PhoneSim::DropLine() {
  // Let the client take the bytes sent before the hang-up, so it sees them and
  // then the lost line, but do not wait for a client that has stopped reading.
  const auto deadline = std::chrono::steady_clock::now() + kHangUpGrace;
  // The wait polls every 2 ms for at most 2 s. A stop request ends it early, but the line is still
  // hung up.
  while (pty_.ClientHasUnread() && std::chrono::steady_clock::now() < deadline) {
    if (!PauseFor(kHangUpStep)) break;
  }
  std::lock_guard lock(mutex_);
  pty_.HangUp();
  hungUp_ = true;
}

}  // namespace telefilo::sim
