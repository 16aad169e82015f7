// SPDX-License-Identifier: GPL-3.0-or-later
#include "FolderListingWriter.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>

namespace telefilo::sim {

namespace {

// Only used to compare extensions case-insensitively, so "PHOTO.JPG" finds "jpg". The cast to
// unsigned char keeps bytes above 0x7F valid input for tolower.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Gives ` key="value"` with its leading space. The value is written as given, so callers escape
// names first.
std::string Attribute(const char* key, const std::string& value) {
  return std::string(" ") + key + "=\"" + value + "\"";
}

// Phone order: name, size, type, modified. A folder still gets size "0", and "folder" as its type.
std::string PhoneEntry(const ListingEntry& entry) {
  const std::string type = entry.isFolder ? "folder" : TypeForFileName(entry.name);
  return std::string("<") + (entry.isFolder ? "folder" : "file") +
         Attribute("name", XmlEscape(entry.name)) +
         Attribute("size", entry.isFolder ? "0" : std::to_string(entry.size)) +
         Attribute("type", type) + Attribute("modified", ObexTimestamp(entry.modified)) + "/>";
}

// Standard order starts with modified. A folder has no size or type, and every entry carries
// user-perm="RW".
std::string StandardEntry(const ListingEntry& entry) {
  if (entry.isFolder) {
    return "<folder" + Attribute("modified", ObexTimestamp(entry.modified)) +
           Attribute("name", XmlEscape(entry.name)) + Attribute("user-perm", "RW") + "/>";
  }
  return "<file" + Attribute("modified", ObexTimestamp(entry.modified)) +
         Attribute("name", XmlEscape(entry.name)) + Attribute("size", std::to_string(entry.size)) +
         Attribute("type", TypeForFileName(entry.name)) + Attribute("user-perm", "RW") + "/>";
}

}  // namespace

std::string TypeForFileName(const std::string& name) {
  static const std::map<std::string, std::string> kTypes = {
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"3gp", "video/3gpp"},
      {"mp4", "video/mp4"},
      {"mp3", "audio/mp3"},
      {"mid", "audio/mid"},
      {"midi", "audio/midi"},
      {"amr", "audio/amr"},
      {"bas", "audio/bas"},
      {"imy", "audio/imelody"},
      {"m3u", "application/audio-playlist"},
      {"pls", "application/audio-playlist"},
  };
  // Only the text after the last dot counts: "a.tar.jpg" gives image/jpeg. A name with no dot, or
  // one ending in a dot (empty extension), falls through to octet-stream.
  const auto dot = name.rfind('.');
  if (dot != std::string::npos) {
    if (auto it = kTypes.find(Lower(name.substr(dot + 1))); it != kTypes.end()) return it->second;
  }
  return "application/octet-stream";
}

// The reserve is only a lower bound. Bytes other than the five below pass through unchanged, so
// multi-byte UTF-8 sequences stay intact.
std::string XmlEscape(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '\'':
        out += "&apos;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

std::string ObexTimestamp(std::chrono::system_clock::time_point time) {
  // to_time_t drops fractions of a second, and gmtime_r breaks the time down in UTC. The
  // 16-character result fits the 32-byte buffer.
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

std::string WriteFolderListing(const std::vector<ListingEntry>& entries, bool isRoot,
                               ServerStyle style) {
  const bool phone = style == ServerStyle::Phone;
  // The phone ends its lines with CR LF; a standard server with LF alone.
  const std::string eol = phone ? "\r\n" : "\n";
  std::string out = "<?xml version=\"1.0\"?>" + eol +
                    "<!DOCTYPE folder-listing SYSTEM \"obex-folder-listing.dtd\">" + eol +
                    "<folder-listing version=\"1.0\">" + eol;
  // The phone writes <parent-folder/> even in the root. A standard server leaves it out only
  // there.
  if (phone || !isRoot) out += "<parent-folder/>" + eol;
  for (const auto& entry : entries) out += (phone ? PhoneEntry(entry) : StandardEntry(entry)) + eol;
  out += "</folder-listing>" + eol;
  return out;
}

// An entry whose status, size or modification time cannot be read is skipped rather than failing
// the whole listing. Only the directory_iterator constructor lets an error escape as an exception.
std::vector<ListingEntry> ReadFolderEntries(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<ListingEntry> entries;
  for (const auto& item : fs::directory_iterator(folder)) {
    std::error_code error;
    const auto status = item.status(error);
    if (error) continue;
    ListingEntry entry;
    entry.name = item.path().filename().string();
    // status() follows symlinks, so a link to a folder is listed as a folder and a link to a file
    // with the target's size.
    if (fs::is_directory(status)) {
      entry.isFolder = true;
    } else if (fs::is_regular_file(status)) {
      entry.size = item.file_size(error);
      if (error) continue;
    } else {
      continue;  // sockets, devices and broken links are no phone files
    }
    const auto written = item.last_write_time(error);
    if (error) continue;
    // file_clock::to_sys may return another duration type, so the result is cast to the one
    // ListingEntry::modified holds.
    entry.modified = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
    entries.push_back(std::move(entry));
  }
  // Sorting makes the listing independent of the order the directory yields. The comparison is
  // bytewise, so "Zoo" comes before "apple".
  std::sort(entries.begin(), entries.end(),
            [](const ListingEntry& a, const ListingEntry& b) { return a.name < b.name; });
  return entries;
}

}  // namespace telefilo::sim
