// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The client's side of the simulated phone's pseudo-terminal, for tests: a
// raw, non-blocking descriptor with reads bounded by poll, and builders for
// the requests the client sends.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace telefilo::sim::test {

using Bytes = std::vector<uint8_t>;
using namespace std::chrono_literals;

// Long enough never to end a wait on a loaded machine; only failing tests wait it out.
inline constexpr std::chrono::milliseconds kBound = 5s;

class SimClient {
 public:
  explicit SimClient(const std::string& path);  // throws std::system_error
  ~SimClient();
  SimClient(const SimClient&) = delete;
  SimClient& operator=(const SimClient&) = delete;

  int Fd() const { return fd_; }
  void Write(const Bytes& bytes);
  void WriteText(const std::string& text);

  // Up to `count` bytes: fewer only when `bound` passed or the line hung up.
  Bytes Read(std::size_t count, std::chrono::milliseconds bound = kBound);
  // One OBEX answer: the 3-byte head, then the rest its length field gives.
  Bytes ReadAnswer(std::chrono::milliseconds bound = kBound);
  Bytes Exchange(const Bytes& request);
  // One line up to CR LF, without them; "" when `bound` passed.
  std::string ReadLine(std::chrono::milliseconds bound = kBound);
  // Sends `command` CR LF, returns the reply lines up to OK, ERROR or CONNECT.
  std::vector<std::string> Command(const std::string& command);
  // Waits until the line reports a hang-up.
  bool WaitForHangUp(std::chrono::milliseconds bound = kBound);

 private:
  int fd_ = -1;
};

// Request builders. Headers are plain byte vectors joined by Packet().
Bytes Packet(uint8_t opcode, std::initializer_list<Bytes> parts);
Bytes ConnectionId();                                   // CB 00 00 00 00
Bytes NameHeader(const std::u16string& name);           // 01 len UTF-16BE 00 00
Bytes EmptyNameHeader();                                // 01 00 03
Bytes TypeHeader(const std::string& type);              // 42 len text 00
Bytes LengthHeader(uint32_t length);                    // C3 + 4 bytes
Bytes BodyHeader(const Bytes& data, bool end = false);  // 48 / 49
Bytes ConnectRequest();                                 // the client's 26-byte CONNECT
Bytes ListingRequest();                                 // the client's 38-byte listing GET
Bytes GetFileRequest(const std::u16string& name);
Bytes SetPathChild(const std::u16string& name);
Bytes SetPathParent();
Bytes SetPathRoot();
Bytes Ascii(const std::string& text);

// The answer's data: Body and End-of-Body headers after the 3-byte head.
Bytes BodyData(const Bytes& answer);

// A fresh empty folder that is removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& Path() const { return path_; }
  // Writes a file with fixed contents and the given modification time (UTC).
  void AddFile(const std::filesystem::path& relative, const Bytes& data,
               std::chrono::system_clock::time_point modified = {});
  Bytes ReadFile(const std::filesystem::path& relative) const;

 private:
  std::filesystem::path path_;
};

Bytes Pattern(std::size_t size);  // deterministic, not periodic in 256

}  // namespace telefilo::sim::test
