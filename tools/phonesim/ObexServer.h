// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FolderListingWriter.h"
#include "ObexRequest.h"

namespace telefilo::sim {

// The phone's OBEX folder-browsing server over a real folder on disk. It takes
// one complete request packet at a time and gives the bytes of its answer.
// Not thread-safe; PhoneSim serialises the calls.
class ObexServer {
 public:
  // Largest file a PUT may bring; more is refused with 0xCD.
  static constexpr std::size_t kMaxPutSize = 64 * 1024 * 1024;
  static constexpr uint32_t kConnectionId = 1;

  struct Answer {
    std::vector<uint8_t> bytes;
    bool backToAtMode = false;  // after DISCONNECT
  };

  explicit ObexServer(std::filesystem::path root);

  Answer Handle(std::span<const uint8_t> packet);

  void SetStyle(ServerStyle style) { style_ = style; }
  ServerStyle Style() const { return style_; }
  // The largest packet the phone takes and sends (at least 32).
  void SetMaxPacket(uint16_t size);
  uint16_t MaxPacket() const { return maxPacket_; }

  // The current folder from the root: "/" or "/Pictures/Holiday".
  std::string CurrentFolder() const;

  // The Name of the GET or PUT in progress ("" for a listing), if one is.
  std::optional<std::string> NameInProgress() const;

  // Drops any GET or PUT in progress, as ABORT does.
  void ForgetTransfers();

  // A fresh line: not connected, at the root, nothing in progress.
  void Reset();

 private:
  struct GetTransfer {
    std::string name;
    std::unique_ptr<std::istream> source;
    std::uint64_t total = 0;
    std::uint64_t sent = 0;
    bool first = true;
  };
  struct PutTransfer {
    std::string name;
    std::vector<uint8_t> data;
  };

  std::vector<uint8_t> Connect(std::span<const uint8_t> packet);
  std::vector<uint8_t> SetPath(std::span<const uint8_t> packet);
  std::vector<uint8_t> Get(std::span<const uint8_t> packet);
  std::vector<uint8_t> Put(std::span<const uint8_t> packet);
  std::vector<uint8_t> NextGetAnswer();
  std::vector<uint8_t> DeleteEntry(const std::string& name);
  std::vector<uint8_t> FinishPut();

  std::filesystem::path FolderPath() const;
  uint16_t AnswerLimit() const;

  std::filesystem::path root_;
  std::vector<std::string> folder_;  // path from the root, one name per level
  ServerStyle style_ = ServerStyle::Phone;
  uint16_t maxPacket_ = 8192;
  uint16_t clientMaxPacket_ = 255;
  bool connected_ = false;
  std::optional<GetTransfer> get_;
  std::optional<PutTransfer> put_;
};

// Just a response code: code 00 03.
std::vector<uint8_t> CodeAnswer(uint8_t code);

}  // namespace telefilo::sim
