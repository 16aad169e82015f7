// SPDX-License-Identifier: GPL-3.0-or-later
#include "ObexServer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

#include "Framing.h"

namespace telefilo::sim {

namespace fs = std::filesystem;

namespace {

// OBEX response codes, with the final bit set, that the server sends for refusals.
constexpr uint8_t kBadRequest = 0xC0;
constexpr uint8_t kForbidden = 0xC3;
constexpr uint8_t kNotFound = 0xC4;
constexpr uint8_t kTooLarge = 0xCD;
constexpr uint8_t kUnsupportedType = 0xCF;
constexpr uint8_t kNotImplemented = 0xD1;
constexpr uint8_t kHeaderWho = 0x4A;

constexpr std::string_view kFolderListingType = "x-obex/folder-listing";

// Builds an answer: code, length, headers; the length is filled in by Finish.
class AnswerBuilder {
 public:
  // The code, then two placeholder length bytes that Finish overwrites.
  explicit AnswerBuilder(uint8_t code) : bytes_{code, 0, 0} {}

  AnswerBuilder& Byte(uint8_t value) {
    bytes_.push_back(value);
    return *this;
  }
  AnswerBuilder& U16(uint16_t value) {
    bytes_.push_back(static_cast<uint8_t>(value >> 8));
    bytes_.push_back(static_cast<uint8_t>(value & 0xFF));
    return *this;
  }
  AnswerBuilder& U32(uint32_t value) {
    U16(static_cast<uint16_t>(value >> 16));
    return U16(static_cast<uint16_t>(value & 0xFFFF));
  }
  // A byte-sequence header: id, length, bytes.
  AnswerBuilder& Sequence(uint8_t id, std::span<const uint8_t> value) {
    // The header's length counts its id and its two length bytes, so a 5-byte value gives 8.
    Byte(id).U16(static_cast<uint16_t>(value.size() + 3));
    bytes_.insert(bytes_.end(), value.begin(), value.end());
    return *this;
  }
  std::vector<uint8_t> Finish() {
    // The length covers the whole answer, from the code byte on. An answer with no headers gives
    // 3.
    WriteU16(bytes_.data() + 1, static_cast<uint16_t>(bytes_.size()));
    return std::move(bytes_);
  }

 private:
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> Success() { return CodeAnswer(kRespSuccess); }

// Writes `data` as `target` through a temporary file beside it, so a failure
// leaves no half-written file behind.
bool WriteFileAtomically(const fs::path& target, const std::vector<uint8_t>& data) {
  // The temporary file sits in the target's folder so that rename stays on one filesystem and
  // swaps the target in one step. mkstemp replaces the Xs in temp's own buffer, which the later
  // calls then use.
  std::string temp = (target.parent_path() / ".phonesim-upload-XXXXXX").string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (done < data.size()) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes, or any error other than EINTR, stops the loop, since retrying could
    // spin.
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // close runs even after a failed write, so the descriptor is never leaked.
  ok = close(fd) == 0 && ok;
  // mkstemp makes the file private; a phone's files are ordinary ones.
  ok = ok && chmod(temp.c_str(), 0644) == 0;
  ok = ok && rename(temp.c_str(), target.c_str()) == 0;
  // On any failure only the temporary file is removed. An existing target keeps its old contents.
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace

std::vector<uint8_t> CodeAnswer(uint8_t code) { return {code, 0x00, 0x03}; }

ObexServer::ObexServer(fs::path root) : root_(std::move(root)) {}

// The floor of 32 leaves room for NextGetAnswer's largest overhead of 11 bytes, so `room` cannot
// underflow.
void ObexServer::SetMaxPacket(uint16_t size) { maxPacket_ = std::max<uint16_t>(size, 32); }

// Example: folder_ {"Pictures", "Holiday"} gives "/Pictures/Holiday"; an empty folder_ gives "/".
std::string ObexServer::CurrentFolder() const {
  std::string path;
  for (const auto& name : folder_) path += "/" + name;
  return path.empty() ? "/" : path;
}

std::optional<std::string> ObexServer::NameInProgress() const {
  if (get_) return get_->name;
  if (put_) return put_->name;
  return std::nullopt;
}

void ObexServer::ForgetTransfers() {
  get_.reset();
  put_.reset();
}

void ObexServer::Reset() {
  ForgetTransfers();
  folder_.clear();
  connected_ = false;
  // Until the next CONNECT, the client is assumed to take only the OBEX minimum of 255 bytes.
  clientMaxPacket_ = 255;
}

fs::path ObexServer::FolderPath() const {
  fs::path path = root_;
  for (const auto& name : folder_) path /= name;
  return path;
}

// Answers must fit both sides: maxPacket_ 8192 with a client limit of 1024 gives 1024.
uint16_t ObexServer::AnswerLimit() const { return std::min(maxPacket_, clientMaxPacket_); }

ObexServer::Answer ObexServer::Handle(std::span<const uint8_t> packet) {
  // A packet too short to hold its code and length is refused, and the transfers in progress are
  // left untouched.
  if (packet.size() < 3) return {CodeAnswer(kBadRequest)};
  // An oversize packet also drops any GET or PUT in progress, unlike the short-packet case above.
  if (packet.size() > maxPacket_) {
    ForgetTransfers();
    return {CodeAnswer(kBadRequest)};
  }
  const uint8_t opcode = packet[0];
  switch (opcode) {
    case kOpConnect:
      return {Connect(packet)};
    case kOpDisconnect:
      // DISCONNECT always succeeds, even without a connection. backToAtMode lets the caller decide
      // whether the line leaves OBEX.
      Reset();
      return {Success(), true};
    case kOpAbort:
      ForgetTransfers();
      return {Success()};
    case kOpSetPath:
    case kOpGet:
    case kOpPut:
    case kOpPutFinal:
      break;
    default:
      return {CodeAnswer(kNotImplemented)};
  }
  // The folder-browsing service only serves a client that connected to it.
  if (!connected_) return {CodeAnswer(kForbidden)};
  if (opcode == kOpSetPath) return {SetPath(packet)};
  if (opcode == kOpGet) return {Get(packet)};
  return {Put(packet)};
}

std::vector<uint8_t> ObexServer::Connect(std::span<const uint8_t> packet) {
  // CONNECT's headers start after the code, the length, the version, the flags and the 16-bit max
  // packet size at bytes 5-6.
  const ObexRequest request = ParseRequest(packet, 7);
  if (request.malformed) return CodeAnswer(kBadRequest);
  // The four-iterator std::equal also compares lengths, so only a Target exactly equal to
  // FolderBrowsingTarget connects.
  if (!request.target || !std::equal(request.target->begin(), request.target->end(),
                                     FolderBrowsingTarget.begin(), FolderBrowsingTarget.end())) {
    return CodeAnswer(kForbidden);
  }
  // A reconnect starts over at the root, with nothing in progress.
  Reset();
  connected_ = true;
  // OBEX lets no side announce less than 255 bytes.
  clientMaxPacket_ = std::max<uint16_t>(ReadU16(packet.data() + 5), 255);
  // The answer gives version, flags, the server's own limit, then a Connection ID header and a Who
  // header that repeats the target.
  return AnswerBuilder(kRespSuccess)
      .Byte(0x10)  // OBEX version 1.0
      .Byte(0x00)  // flags
      .U16(maxPacket_)
      .Byte(kHeaderConnectionId)
      .U32(kConnectionId)
      .Sequence(kHeaderWho, FolderBrowsingTarget)
      .Finish();
}

std::vector<uint8_t> ObexServer::SetPath(std::span<const uint8_t> packet) {
  const ObexRequest request = ParseRequest(packet, 5);
  if (request.malformed || request.badName) return CodeAnswer(kBadRequest);
  // Byte 3 holds the SETPATH flags: bit 0 backs up a level first, bit 1 forbids creating the
  // folder.
  const uint8_t flags = packet[3];
  const std::string name = request.name.value_or("");
  // An empty or missing Name is allowed here: it means the parent alone or the root.
  if (!name.empty() && !IsPlainEntryName(name)) return CodeAnswer(kBadRequest);

  std::vector<std::string> next = folder_;
  // With bit 0 and a Name, the server backs up one level and then enters that child of the parent.
  if (flags & 0x01) {
    if (next.empty()) return CodeAnswer(kNotFound);  // the root has no parent
    next.pop_back();
  } else if (name.empty()) {
    // No Name and no back-up flag: go to the root.
    next.clear();
  }
  if (!name.empty()) {
    fs::path path = root_;
    for (const auto& part : next) path /= part;
    std::error_code error;
    // Without "don't create" (flags bit 1) a missing child is made, as a
    // phone's folder-browsing service does; with it, it is not found.
    if (!fs::is_directory(path / name, error)) {
      if (flags & 0x02) return CodeAnswer(kNotFound);
      // A file of that name stays a file.
      if (fs::exists(fs::symlink_status(path / name, error))) return CodeAnswer(kForbidden);
      if (!fs::create_directory(path / name, error) || error) return CodeAnswer(kForbidden);
    }
    next.push_back(name);
  }
  // folder_ changes only when every check has passed, so a refused SETPATH leaves the client where
  // it was.
  folder_ = std::move(next);
  return Success();
}

std::vector<uint8_t> ObexServer::Get(std::span<const uint8_t> packet) {
  const ObexRequest request = ParseRequest(packet, 3);
  if (request.malformed || request.badName) {
    ForgetTransfers();
    return CodeAnswer(kBadRequest);
  }
  // A GET without Name and Type asks for the next packet of the GET in progress.
  if (!request.name && !request.type) {
    // Nothing to continue: a bare GET without a transfer is refused.
    if (!get_) return CodeAnswer(kBadRequest);
    return NextGetAnswer();
  }

  // A new GET abandons any GET or PUT in progress, even if it is refused below.
  ForgetTransfers();
  const std::string name = request.name.value_or("");
  if (!name.empty() && !IsPlainEntryName(name)) return CodeAnswer(kBadRequest);
  const fs::path path = name.empty() ? FolderPath() : FolderPath() / name;
  std::error_code error;

  GetTransfer transfer;
  transfer.name = name;
  if (request.type && *request.type == kFolderListingType) {
    if (!fs::is_directory(path, error)) return CodeAnswer(kNotFound);
    std::string listing;
    try {
      listing =
          WriteFolderListing(ReadFolderEntries(path), folder_.empty() && name.empty(), style_);
    } catch (const fs::filesystem_error&) {
      return CodeAnswer(kNotFound);
    }
    transfer.total = listing.size();
    transfer.source = std::make_unique<std::istringstream>(std::move(listing));
  } else if (name.empty()) {
    return CodeAnswer(kUnsupportedType);  // a Type the phone does not serve, and no Name
  } else {
    if (!fs::is_regular_file(path, error)) return CodeAnswer(kNotFound);
    auto file = std::make_unique<std::ifstream>(path, std::ios::binary);
    const auto size = fs::file_size(path, error);
    // A file that cannot be opened or sized is reported as not found.
    if (!*file || error) return CodeAnswer(kNotFound);
    transfer.total = size;
    transfer.source = std::move(file);
  }
  get_ = std::move(transfer);
  return NextGetAnswer();
}

std::vector<uint8_t> ObexServer::NextGetAnswer() {
  GetTransfer& get = *get_;
  const std::uint64_t remaining = get.total - get.sent;
  const bool phone = style_ == ServerStyle::Phone;

  // In phone style the data comes only in 0x90 answers, and one more GET fetches an empty
  // End-of-Body in a final 0xA0. Example: a 100-byte file with room for 1000 bytes takes two
  // answers.
  if (phone && remaining == 0) {
    get_.reset();
    return AnswerBuilder(kRespSuccess).Sequence(kHeaderEndOfBody, {}).Finish();
  }

  // The Length header goes only into the first standard-style answer, and only when the total fits
  // its 32 bits.
  const bool withLength = !phone && get.first && get.total <= UINT32_MAX;
  // 3 bytes for the answer's code and length, 5 for the Length header, 3 for the Body header.
  // Example: a limit of 255 with Length leaves 244 bytes of data.
  const std::size_t overhead = 3 + (withLength ? 5 : 0) + 3;
  const std::size_t room = AnswerLimit() - overhead;
  std::vector<uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(remaining, room)));
  get.source->read(reinterpret_cast<char*>(chunk.data()),
                   static_cast<std::streamsize>(chunk.size()));
  // gcount gives what the read actually delivered, which is less than asked at end of file.
  const auto got = static_cast<std::size_t>(std::max<std::streamsize>(get.source->gcount(), 0));
  chunk.resize(got);
  // A file that shrank while being read ends where its data ends.
  if (got == 0 && remaining > 0) get.total = get.sent;
  get.sent += got;
  get.first = false;

  if (phone) return AnswerBuilder(kRespContinue).Sequence(kHeaderBody, chunk).Finish();

  // An empty file ends at once: remaining is 0, so sent equals total and a single 0xA0 answer
  // carries an empty data header.
  const bool last = get.sent == get.total;
  AnswerBuilder answer(last ? kRespSuccess : kRespContinue);
  if (withLength) answer.Byte(kHeaderLength).U32(static_cast<uint32_t>(get.total));
  // StandardFinalBody puts its last data in a Body header instead of End-of-Body.
  const uint8_t id = last && style_ == ServerStyle::Standard ? kHeaderEndOfBody : kHeaderBody;
  answer.Sequence(id, chunk);
  if (last) get_.reset();
  return answer.Finish();
}

std::vector<uint8_t> ObexServer::Put(std::span<const uint8_t> packet) {
  const ObexRequest request = ParseRequest(packet, 3);
  const bool final = packet[0] == kOpPutFinal;
  if (request.malformed || request.badName) {
    ForgetTransfers();
    return CodeAnswer(kBadRequest);
  }
  // A Name starts a new object; packets without one continue the PUT in progress.
  if (request.name || !put_) {
    ForgetTransfers();
    if (!request.name || !IsPlainEntryName(*request.name)) return CodeAnswer(kBadRequest);
    // A final PUT with a Name but no Body or End-of-Body is a delete.
    if (final && !request.hasBody && !request.hasEndOfBody) return DeleteEntry(*request.name);
    // A Length header that already exceeds the limit is refused before any data is stored.
    if (request.length && *request.length > kMaxPutSize) return CodeAnswer(kTooLarge);
    put_ = PutTransfer{*request.name, {}};
  }
  // The total is checked on every packet. Going past the limit abandons the PUT, so the client
  // must start over with a Name.
  if (put_->data.size() + request.data.size() > kMaxPutSize) {
    ForgetTransfers();
    return CodeAnswer(kTooLarge);
  }
  put_->data.insert(put_->data.end(), request.data.begin(), request.data.end());
  // Every non-final packet gets 0x90, whatever data it carried.
  if (!final) return CodeAnswer(kRespContinue);
  return FinishPut();
}

std::vector<uint8_t> ObexServer::DeleteEntry(const std::string& name) {
  const fs::path path = FolderPath() / name;
  std::error_code error;
  // symlink_status lets a dangling link be found, and fs::remove deletes the link itself, not what
  // it points to.
  if (!fs::exists(fs::symlink_status(path, error))) return CodeAnswer(kNotFound);
  // remove() refuses a folder that still has entries: the phone forbids that.
  if (!fs::remove(path, error) || error) return CodeAnswer(kForbidden);
  return Success();
}

std::vector<uint8_t> ObexServer::FinishPut() {
  // put_ is emptied before the write, so a failure cannot leave a transfer to continue.
  PutTransfer put = std::move(*put_);
  put_.reset();
  const fs::path target = FolderPath() / put.name;
  std::error_code error;
  // A PUT never replaces a folder of the same name.
  if (fs::is_directory(target, error)) return CodeAnswer(kForbidden);
  // A write that fails on the disk is what a full phone memory looks like.
  if (!WriteFileAtomically(target, put.data)) return CodeAnswer(kTooLarge);
  return Success();
}

}  // namespace telefilo::sim
