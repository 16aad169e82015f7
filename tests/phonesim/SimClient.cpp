// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimClient.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

#include "Framing.h"

namespace telefilo::sim::test {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Clamps to zero because poll treats a negative timeout as waiting forever; once the deadline has
// passed, poll only checks and returns.
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes the total size into the 16-bit length field at offsets 1 and 2, where both packets and
// headers built here carry it. The input needs at least 3 bytes.
Bytes WithLength(Bytes bytes) {
  WriteU16(bytes.data() + 1, static_cast<uint16_t>(bytes.size()));
  return bytes;
}

}  // namespace

SimClient::SimClient(const std::string& path) {
  // O_NONBLOCK makes read and write return at once, so every wait goes through poll with a
  // deadline. O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal.
  fd_ = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "open " + path);
  termios tio{};
  tcgetattr(fd_, &tio);
  // Raw mode turns off echo, CR/NL translation and special characters, so binary OBEX bytes pass
  // through the line unchanged.
  cfmakeraw(&tio);
  tcsetattr(fd_, TCSANOW, &tio);
}

SimClient::~SimClient() {
  if (fd_ >= 0) close(fd_);
}

// Loops over partial writes. On EAGAIN or EINTR it polls for room, and the whole call shares one
// kBound deadline. Other errors or a timeout end it silently with the rest unsent, which shows up
// later as a short or empty answer.
void SimClient::Write(const Bytes& bytes) {
  std::size_t done = 0;
  const auto deadline = Clock::now() + kBound;
  while (done < bytes.size()) {
    const ssize_t n = write(fd_, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd fd{fd_, POLLOUT, 0};
    if (poll(&fd, 1, RemainingMs(deadline)) <= 0) return;
  }
}

void SimClient::WriteText(const std::string& text) { Write(Bytes(text.begin(), text.end())); }

// Asks read for at most the bytes still wanted, so bytes of a following answer stay in the line
// for the next call.
Bytes SimClient::Read(std::size_t count, std::chrono::milliseconds bound) {
  Bytes out;
  const auto deadline = Clock::now() + bound;
  while (out.size() < count) {
    uint8_t buffer[4096];
    const ssize_t n = read(fd_, buffer, std::min(sizeof buffer, count - out.size()));
    if (n > 0) {
      out.insert(out.end(), buffer, buffer + n);
      continue;
    }
    // A return of 0 is end of file, meaning the other side closed. errno is only consulted when
    // read returned -1.
    if (n == 0 || (errno != EAGAIN && errno != EINTR)) break;  // hung up
    pollfd fd{fd_, POLLIN, 0};
    if (poll(&fd, 1, RemainingMs(deadline)) <= 0) break;
    // Readiness without POLLIN (for example a hang-up alone) means no more data will come.
    if ((fd.revents & POLLIN) == 0) break;
  }
  return out;
}

// Treats a length field below 3 as 3, so length - 3 cannot wrap around. Head A0 00 1F, for
// example, reads 28 more bytes. Each of the two reads gets the full bound.
Bytes SimClient::ReadAnswer(std::chrono::milliseconds bound) {
  Bytes answer = Read(3, bound);
  if (answer.size() < 3) return answer;
  const std::size_t length = std::max<std::size_t>(ReadU16(answer.data() + 1), 3);
  const Bytes rest = Read(length - 3, bound);
  answer.insert(answer.end(), rest.begin(), rest.end());
  return answer;
}

Bytes SimClient::Exchange(const Bytes& request) {
  Write(request);
  return ReadAnswer();
}

// Reads one byte at a time so nothing after the CR LF is consumed. An empty line also comes back
// as "", the same as a timeout.
std::string SimClient::ReadLine(std::chrono::milliseconds bound) {
  std::string line;
  const auto deadline = Clock::now() + bound;
  while (true) {
    const Bytes byte = Read(1, std::chrono::milliseconds(RemainingMs(deadline)));
    if (byte.empty()) return {};
    line.push_back(static_cast<char>(byte[0]));
    if (line.size() >= 2 && line.ends_with("\r\n")) return line.substr(0, line.size() - 2);
  }
}

// Stops at a final result line. On a timeout or an empty line it returns whatever lines came
// before.
std::vector<std::string> SimClient::Command(const std::string& command) {
  WriteText(command + "\r\n");
  std::vector<std::string> lines;
  while (true) {
    std::string line = ReadLine();
    if (line.empty()) return lines;
    lines.push_back(line);
    if (line == "OK" || line == "ERROR" || line == "CONNECT") return lines;
  }
}

bool SimClient::WaitForHangUp(std::chrono::milliseconds bound) {
  pollfd fd{fd_, POLLIN, 0};
  // poll reports POLLHUP even though only POLLIN is asked for. The result is true only when a
  // hang-up is seen within the bound.
  return poll(&fd, 1, static_cast<int>(bound.count())) > 0 && (fd.revents & POLLHUP) != 0;
}

// Puts the parts after a 3-byte head and then sets the length. SetPathParent, for example, is 3 +
// 2 + 5 = 10 bytes.
Bytes Packet(uint8_t opcode, std::initializer_list<Bytes> parts) {
  Bytes bytes{opcode, 0, 0};
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return WithLength(std::move(bytes));
}

Bytes ConnectionId() { return {0xCB, 0, 0, 0, 0}; }

// Each UTF-16 unit goes high byte first, with two zero bytes as terminator. u"Sounds" gives 3 + 12
// + 2 = 17 bytes. Units are copied as they are, so an unpaired surrogate can be sent.
Bytes NameHeader(const std::u16string& name) {
  Bytes bytes{0x01, 0, 0};
  for (char16_t unit : name) {
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
    bytes.push_back(static_cast<uint8_t>(unit & 0xFF));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return WithLength(std::move(bytes));
}

// Unlike NameHeader(u""), which is 5 bytes with a terminator, this header has no value at all.
Bytes EmptyNameHeader() { return {0x01, 0x00, 0x03}; }

// The text is followed by a single zero byte. "x-obex/folder-listing" gives 3 + 21 + 1 = 25 bytes.
Bytes TypeHeader(const std::string& type) {
  Bytes bytes{0x42, 0, 0};
  bytes.insert(bytes.end(), type.begin(), type.end());
  bytes.push_back(0);
  return WithLength(std::move(bytes));
}

// A 4-byte header has no length field. The value follows high byte first.
Bytes LengthHeader(uint32_t length) {
  return {0xC3, static_cast<uint8_t>(length >> 24), static_cast<uint8_t>(length >> 16),
          static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length)};
}

Bytes BodyHeader(const Bytes& data, bool end) {
  Bytes bytes{static_cast<uint8_t>(end ? 0x49 : 0x48), 0, 0};
  bytes.insert(bytes.end(), data.begin(), data.end());
  return WithLength(std::move(bytes));
}

Bytes ConnectRequest() { return Bytes(ConnectTemplate.begin(), ConnectTemplate.end()); }

// 3 + 5 + 5 + 25 = 38 bytes.
Bytes ListingRequest() {
  return Packet(0x83, {ConnectionId(), NameHeader(u""), TypeHeader("x-obex/folder-listing")});
}

Bytes GetFileRequest(const std::u16string& name) {
  return Packet(0x83, {ConnectionId(), NameHeader(name)});
}

Bytes SetPathChild(const std::u16string& name) {
  return Packet(0x85, {{0x02, 0x00}, ConnectionId(), NameHeader(name)});
}

Bytes SetPathParent() { return Packet(0x85, {{0x03, 0x00}, ConnectionId()}); }

Bytes SetPathRoot() { return Packet(0x85, {{0x02, 0x00}, ConnectionId(), EmptyNameHeader()}); }

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Starts after the 3-byte head and walks header by header using each header's size. It stops at
// the first header ReadHeader cannot read.
Bytes BodyData(const Bytes& answer) {
  Bytes data;
  std::size_t offset = 3;
  while (offset < answer.size()) {
    const auto header = ReadHeader(answer, offset);
    if (!header) break;
    if (header->id == 0x48 || header->id == 0x49) {
      data.insert(data.end(), header->value.begin(), header->value.end());
    }
    offset += header->size;
  }
  return data;
}

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "phonesim-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so it needs the string's own writable buffer.
  if (!mkdtemp(pattern.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code error;
  // The error_code overload keeps the destructor from throwing when removal fails.
  fs::remove_all(path_, error);
}

void TempFolder::AddFile(const fs::path& relative, const Bytes& data,
                         std::chrono::system_clock::time_point modified) {
  const fs::path path = path_ / relative;
  // Missing parent folders are created, so a nested path like "Pictures/holiday.gif" works on its
  // own.
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(modified));
}

Bytes TempFolder::ReadFile(const fs::path& relative) const {
  // A file that cannot be opened reads as empty bytes.
  std::ifstream in(path_ / relative, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  // Adding i / 251 shifts the sequence every 251 bytes, so bytes 256 apart differ. Byte 0 is 0,
  // but byte 256 is (1792 + 1) & 0xFF = 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

}  // namespace telefilo::sim::test
