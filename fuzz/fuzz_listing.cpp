// SPDX-License-Identifier: GPL-3.0-or-later
// The folder-listing parser fed any text, in one packet or cut into several.
#include <QStringList>
#include <cstddef>
#include <cstdint>

#include "FolderListing.h"

using namespace telefilo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte cuts the rest into packets of that many bytes (0: one).
  const std::size_t piece = data[0] == 0 ? size : data[0];
  QStringList lines;
  for (std::size_t at = 1; at < size; at += piece) {
    const std::size_t n = std::min(piece, size - at);
    lines.append(
        QString::fromLatin1(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(n)));
  }
  bool readable = false;
  ParseFolderListing(lines, &readable);
  ParseFolderListingLeniently(
      QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  return 0;
}
