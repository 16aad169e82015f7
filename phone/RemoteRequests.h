// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>
#include <cstdint>

#include "LinkState.h"

namespace telefilo {

// SETPATH without a name; byte 3 becomes 0x03 to back up one level.
inline constexpr std::array<uint8_t, 10> SetPathTemplate = {0x85, 0x00, 0x0A, 0x02, 0x00,
                                                            0xCB, 0x00, 0x00, 0x00, 0x00};

// SETPATH with an empty Name header: to the root.
inline constexpr std::array<uint8_t, 13> SetPathRootTemplate = {
    0x85, 0x00, 0x0D, 0x02, 0x00, 0xCB, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03};

// GET of the current folder's listing.
inline constexpr std::array<uint8_t, 38> FolderListingTemplate = {
    0x83, 0x00, 0x26,              // GET, length 38
    0xCB, 0x00, 0x00, 0x00, 0x00,  // Connection ID 0
    0x01, 0x00, 0x05, 0x00, 0x00,  // Name: the terminator only
    0x42, 0x00, 0x19,              // Type, length 25
    'x',  '-',  'o',  'b',  'e',  'x', '/', 'f', 'o', 'l', 'd',
    'e',  'r',  '-',  'l',  'i',  's', 't', 'i', 'n', 'g', 0x00};

void BuildSetPathParent(LinkState& state);
void BuildSetPathRoot(LinkState& state);
// Throws NameHeaderError for a name that cannot be sent.
void BuildSetPathChild(LinkState& state, const QString& name);
// Into the child `name`, which the phone makes first when it is missing.
// Throws NameHeaderError.
void BuildSetPathCreateChild(LinkState& state, const QString& name);
void BuildFolderListingGet(LinkState& state);

}  // namespace telefilo
