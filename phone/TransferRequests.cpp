// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransferRequests.h"

#include <algorithm>
#include <cstring>

namespace telefilo {

namespace {

// A template with a Name header at its end: the name goes in after the
// template's own 11 bytes, and the packet's length covers both.
void BuildNamedRequest(LinkState& state, const std::array<uint8_t, 11>& request,
                       const QString& name) {
  // Encode first, so a refused name leaves the buffer alone.
  std::array<uint8_t, 2 * kMaxNameUnits + 5> header{};
  const int headerLength = EncodeNameHeader(header, 0, name);
  state.LoadRequest(request);
  // The template's last three bytes are the Name header's id and length.
  constexpr std::size_t kNameAt = 8;
  std::copy_n(header.begin(), headerLength, state.PacketBuffer.begin() + kNameAt);
  const auto length = static_cast<uint16_t>(kNameAt + headerLength);
  WriteU16(state.PacketBuffer.data() + 1, length);
  state.PacketLength = length;
}

void WriteU32(uint8_t* p, uint32_t value) {
  WriteU16(p, static_cast<uint16_t>(value >> 16));
  WriteU16(p + 2, static_cast<uint16_t>(value & 0xFFFF));
}

}  // namespace

void BuildGetFileRequest(LinkState& state, const QString& name) {
  BuildNamedRequest(state, GetFileTemplate, name);
}

void BuildDeleteFileRequest(LinkState& state, const QString& name) {
  BuildNamedRequest(state, DeleteFileTemplate, name);
}

FirstPutPacket BuildFirstPutPacket(LinkState& state, const QString& name, uint32_t size) {
  std::array<uint8_t, 2 * kMaxNameUnits + 5> header{};
  const int headerLength = EncodeNameHeader(header, 0, name);
  // PutFileTemplate ends with the Name header's id and length.
  constexpr std::size_t kNameAt = 13;
  const std::size_t bodyAt = kNameAt + static_cast<std::size_t>(headerLength);
  const std::size_t dataAt = bodyAt + 3;
  // T = 2n + 21 + S; a packet over the limit carries D = 2027 - 2n bytes.
  const uint64_t whole = dataAt + static_cast<uint64_t>(size);
  const bool more = whole > static_cast<uint64_t>(PutPacketLimit);
  const std::size_t dataBytes = more ? PutPacketLimit - dataAt : size;
  const std::size_t length = dataAt + dataBytes;

  std::copy(PutFileTemplate.begin(), PutFileTemplate.end(), state.PacketBuffer.begin());
  uint8_t* p = state.PacketBuffer.data();
  p[0] = more ? kOpPut : kOpPutFinal;
  WriteU16(p + 1, static_cast<uint16_t>(length));
  WriteU32(p + 9, size);
  std::copy_n(header.begin(), headerLength, state.PacketBuffer.begin() + kNameAt);
  p[bodyAt] = more ? kHeaderBody : kHeaderEndOfBody;
  WriteU16(p + bodyAt + 1, static_cast<uint16_t>(dataBytes + 3));
  state.PacketLength = static_cast<uint16_t>(length);
  return {static_cast<int>(dataAt), static_cast<int>(dataBytes), more};
}

void BuildPutContinuation(LinkState& state, std::span<const uint8_t> data, bool last) {
  const std::size_t count = std::min<std::size_t>(data.size(), PutChunkSize);
  uint8_t* p = state.PacketBuffer.data();
  p[0] = last ? kOpPutFinal : kOpPut;
  WriteU16(p + 1, static_cast<uint16_t>(count + 6));
  p[3] = last ? kHeaderEndOfBody : kHeaderBody;
  WriteU16(p + 4, static_cast<uint16_t>(count + 3));
  if (count > 0) std::memmove(p + 6, data.data(), count);
  state.PacketLength = static_cast<uint16_t>(count + 6);
}

QString ProposedUploadName(const QString& caption) {
  const qsizetype dot = caption.lastIndexOf(QLatin1Char('.'));
  const QString extension = dot >= 0 ? caption.mid(dot) : QString();
  const qsizetype keep = std::max<qsizetype>(0, UploadNameLimit - extension.size());
  qsizetype cut = std::min(keep, caption.size());
  // Never split a character that takes two code units.
  if (cut > 0 && cut < caption.size() && caption[cut - 1].isHighSurrogate()) --cut;
  return caption.left(cut) + extension;
}

QString LongNameQuestionText(const QString& caption, const QString& proposed) {
  return QStringLiteral("File \"%1\" name length warning.\r\n").arg(caption) +
         QStringLiteral("Maximum length of file name must be less than 36 characters long!\r\n") +
         QStringLiteral(
             "Do you wish to truncate file name down to 36 symbols length --> \"%1\"?\r\n")
             .arg(proposed) +
         QStringLiteral(
             "Press \"Yes\" button to truncate file name or \"No\" button to skip file.");
}

QString ShortNameList(const QStringList& names) {
  constexpr qsizetype kNamesShown = 10;
  QString list = names.mid(0, kNamesShown).join(QStringLiteral(", "));
  if (names.size() > kNamesShown)
    list += QStringLiteral(" and %1 more").arg(names.size() - kNamesShown);
  return list;
}

bool IsSendableLocalName(const QString& name) {
  return !name.isEmpty() && name.size() <= kMaxNameUnits && name != QLatin1String(".") &&
         name != QLatin1String("..") && !name.contains(QLatin1Char('/')) &&
         !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

bool IsSafeLocalName(const QString& name) {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
  return !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

qint64 SizeTextValue(const QString& text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok, 10);
  // A size below zero is no size: a listing gone wrong must not make the
  // batch total or a bar run backwards.
  return ok && value > 0 ? value : 0;
}

}  // namespace telefilo
