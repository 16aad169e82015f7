// SPDX-License-Identifier: GPL-3.0-or-later
#include "SdpRecord.h"

#include <cstring>

namespace telefilo {

namespace {

// SDP data element types (the header byte's top five bits).
enum ElementType : uint8_t {
  kNil = 0,
  kUnsigned = 1,
  kSigned = 2,
  kUuid = 3,
  kText = 4,
  kBool = 5,
  kSequence = 6,
  kAlternative = 7,
  kUrl = 8,
};

constexpr uint16_t kProtocolDescriptorList = 0x0004;
constexpr uint16_t kRfcommProtocol = 0x0003;
// The Bluetooth base UUID after its first four bytes.
constexpr uint8_t kBaseUuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                                       0x00, 0x80, 0x5F, 0x9B, 0x34, 0xFB};

struct Element {
  uint8_t type = kNil;
  const uint8_t* value = nullptr;
  std::size_t size = 0;
};

// A window on bytes that reads data elements one after the other.
class Reader {
 public:
  Reader(const uint8_t* data, std::size_t size) : at_(data), left_(size) {}
  bool AtEnd() const { return left_ == 0; }

  // The next element; false when its header or value runs past the bytes.
  bool Next(Element& element) {
    if (left_ < 1) return false;
    const uint8_t head = at_[0];
    element.type = head >> 3;
    const uint8_t sizeIndex = head & 0x07;
    std::size_t headSize = 1;
    std::size_t size = 0;
    if (sizeIndex <= 4) {
      size = element.type == kNil ? 0 : std::size_t{1} << sizeIndex;
    } else {
      const std::size_t lengthBytes = std::size_t{1} << (sizeIndex - 5);  // 1, 2 or 4
      if (left_ < 1 + lengthBytes) return false;
      for (std::size_t i = 0; i < lengthBytes; ++i) size = (size << 8) | at_[1 + i];
      headSize += lengthBytes;
    }
    if (size > left_ - headSize) return false;
    element.value = at_ + headSize;
    element.size = size;
    at_ += headSize + size;
    left_ -= headSize + size;
    return true;
  }

 private:
  const uint8_t* at_;
  std::size_t left_;
};

std::optional<uint32_t> UnsignedOf(const Element& e) {
  if (e.type != kUnsigned || e.size == 0 || e.size > 4) return {};
  uint32_t value = 0;
  for (std::size_t i = 0; i < e.size; ++i) value = (value << 8) | e.value[i];
  return value;
}

// The 16-bit number of a UUID of the Bluetooth base; none for another UUID.
std::optional<uint16_t> ShortUuidOf(const Element& e) {
  if (e.type != kUuid) return {};
  if (e.size == 2) return uint16_t((e.value[0] << 8) | e.value[1]);
  if (e.size == 4 || e.size == 16) {
    if (e.value[0] != 0 || e.value[1] != 0) return {};
    if (e.size == 16 && std::memcmp(e.value + 4, kBaseUuidTail, sizeof kBaseUuidTail) != 0)
      return {};
    return uint16_t((e.value[2] << 8) | e.value[3]);
  }
  return {};
}

// The RFCOMM channel in a protocol descriptor list: a sequence of protocol
// descriptors, each a sequence of the protocol's UUID and its parameters.
// An alternative of lists is looked through one list after the other; an
// alternative inside one is not.
std::optional<int> ChannelInProtocols(const Element& list, bool inAlternative = false) {
  if (list.type == kAlternative && !inAlternative) {
    Reader lists(list.value, list.size);
    Element inner;
    while (lists.Next(inner)) {
      if (const auto channel = ChannelInProtocols(inner, true)) return channel;
    }
    return {};
  }
  if (list.type != kSequence) return {};
  Reader descriptors(list.value, list.size);
  Element descriptor;
  while (descriptors.Next(descriptor)) {
    if (descriptor.type != kSequence) continue;
    Reader parts(descriptor.value, descriptor.size);
    Element uuid;
    Element parameter;
    if (!parts.Next(uuid) || ShortUuidOf(uuid) != kRfcommProtocol) continue;
    if (!parts.Next(parameter)) continue;
    const std::optional<uint32_t> channel = UnsignedOf(parameter);
    if (channel && *channel >= 1 && *channel <= 30) return static_cast<int>(*channel);
  }
  return {};
}

// The channel of one record: a sequence of attribute IDs, each followed by
// its value.
std::optional<int> ChannelInRecord(const Element& record) {
  if (record.type != kSequence) return {};
  Reader attributes(record.value, record.size);
  Element id;
  Element value;
  while (attributes.Next(id) && attributes.Next(value)) {
    if (id.type != kUnsigned || id.size != 2) return {};
    if (UnsignedOf(id) == kProtocolDescriptorList) return ChannelInProtocols(value);
  }
  return {};
}

}  // namespace

uint16_t ServiceClassOf(PhoneService service) {
  switch (service) {
    case PhoneService::FileTransfer:
      return 0x1106;
    case PhoneService::DialUp:
      return 0x1103;
    case PhoneService::SerialPort:
      return 0x1101;
  }
  return 0;
}

QString ServiceName(PhoneService service) {
  switch (service) {
    case PhoneService::FileTransfer:
      return QStringLiteral("OBEX File Transfer");
    case PhoneService::DialUp:
      return QStringLiteral("Dial-up Networking");
    case PhoneService::SerialPort:
      return QStringLiteral("Serial Port");
  }
  return {};
}

std::optional<int> RfcommChannelOf(const QByteArray& bytes) {
  Reader reader(reinterpret_cast<const uint8_t*>(bytes.constData()),
                static_cast<std::size_t>(bytes.size()));
  Element outer;
  if (!reader.Next(outer) || outer.type != kSequence) return {};
  // One record: its first element is an attribute ID, not a record.
  Reader inside(outer.value, outer.size);
  Element first;
  if (!inside.Next(first)) return {};
  if (first.type == kUnsigned) return ChannelInRecord(outer);
  Reader records(outer.value, outer.size);
  Element record;
  while (records.Next(record)) {
    if (const auto channel = ChannelInRecord(record)) return channel;
  }
  return {};
}

}  // namespace telefilo
