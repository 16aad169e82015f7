// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace telefilo::sim {

// How the phone shapes its answers and its folder listing.
enum class ServerStyle {
  // The phone's own: data in 0x90 answers with a Body header, then a final
  // A0 00 06 49 00 03; a listing with <parent-folder/> everywhere and the
  // attributes name, size, type, modified in that order.
  Phone,
  // A standard OBEX server: a Length header in the first answer, the last data
  // in the final 0xA0 answer as End-of-Body; a listing without parent-folder
  // in the root, other attribute order and extra attributes.
  Standard,
  // As Standard, but the final answer carries its data in a Body header.
  StandardFinalBody,
};

struct ListingEntry {
  std::string name;  // UTF-8
  bool isFolder = false;
  std::uintmax_t size = 0;
  std::chrono::system_clock::time_point modified;
};

// The MIME type the phone gives a file, by its extension (case-insensitive).
std::string TypeForFileName(const std::string& name);

// &amp; &apos; &quot; &lt; &gt; in place of & ' " < >.
std::string XmlEscape(const std::string& text);

// YYYYMMDDTHHMMSSZ in UTC.
std::string ObexTimestamp(std::chrono::system_clock::time_point time);

// The folder-listing object for `entries` (written in the given order).
std::string WriteFolderListing(const std::vector<ListingEntry>& entries, bool isRoot,
                               ServerStyle style);

// The entries of `folder` on disk, folders and regular files only, sorted by
// name. Throws std::filesystem::filesystem_error when the folder cannot be read.
std::vector<ListingEntry> ReadFolderEntries(const std::filesystem::path& folder);

}  // namespace telefilo::sim
