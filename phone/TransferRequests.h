// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <span>

#include "LinkState.h"

namespace telefilo {

// GET of one file: Connection ID 0 and a Name header (the FF bytes are filled in).
inline constexpr std::array<uint8_t, 11> GetFileTemplate = {0x83, 0xFF, 0xFF, 0xCB, 0x00, 0x00,
                                                            0x00, 0x00, 0x01, 0xFF, 0xFF};

// First PUT packet of a file: Connection ID 0, Length, Name (then the body header).
inline constexpr std::array<uint8_t, 16> PutFileTemplate = {
    0x82, 0xFF, 0xFF, 0xCB, 0x00, 0x00, 0x00, 0x00, 0xC3, 0x00, 0x00, 0xFF, 0xFF, 0x01, 0xFF, 0xFF};

// PUT with a Name and no body: OBEX's delete.
inline constexpr std::array<uint8_t, 11> DeleteFileTemplate = {0x82, 0xFF, 0xFF, 0xCB, 0x00, 0x00,
                                                               0x00, 0x00, 0x01, 0xFF, 0xFF};

// The largest PUT packet the program sends, and the data of a continuation packet.
inline constexpr int PutPacketLimit = 2048;
inline constexpr int PutChunkSize = 2042;
// Longer upload names are offered for shortening.
inline constexpr int UploadNameLimit = 36;

// Builds the GET of file `name` in PacketBuffer. Throws NameHeaderError for a
// name that cannot be sent.
void BuildGetFileRequest(LinkState& state, const QString& name);
// Builds the delete of `name` in PacketBuffer. Throws NameHeaderError.
void BuildDeleteFileRequest(LinkState& state, const QString& name);

// The first PUT packet of a file of `size` bytes sent as `name`: fills in
// everything but the data and returns how many data bytes (S or D) follow at
// FirstPutDataOffset(name). Throws NameHeaderError.
struct FirstPutPacket {
  int dataOffset = 0;  // where the file's data goes in PacketBuffer
  int dataBytes = 0;   // how many of the file's bytes it carries
  bool morePackets = false;
};
FirstPutPacket BuildFirstPutPacket(LinkState& state, const QString& name, uint32_t size);

// A continuation packet carrying `data` (at most PutChunkSize bytes); `last`
// gives it the final bit and End-of-Body.
void BuildPutContinuation(LinkState& state, std::span<const uint8_t> data, bool last);

// The name offered for a caption over UploadNameLimit characters: its first
// 36 - k characters and its extension (from the last "." on, k characters);
// the extension alone when that is longer than 36.
QString ProposedUploadName(const QString& caption);

// The four lines of the question asked before a name is shortened.
QString LongNameQuestionText(const QString& caption, const QString& proposed);

// The longest file name the computer's file systems take, in bytes.
inline constexpr qsizetype kLongestLocalName = 255;

// Names for one message: a few by name, the rest counted ("a, b and 3 more").
QString ShortNameList(const QStringList& names);

// Whether a name from the phone may become a local file name: not empty, not
// "." or "..", no "/" and no NUL.
bool IsSafeLocalName(const QString& name);

// Whether a local name may go to the phone as the name of a file or folder
// in its current folder: not empty, not "." or "..", no "/", "\\" or NUL
// (which would name another place), at most kMaxNameUnits long.
bool IsSendableLocalName(const QString& name);

// A size text read as a signed 64-bit decimal number (files pass 2 GiB); 0
// when it is not one.
qint64 SizeTextValue(const QString& text);

}  // namespace telefilo
