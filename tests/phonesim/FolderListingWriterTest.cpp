// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "FolderListingWriter.h"

namespace telefilo::sim {
namespace {

// Checks how TypeForFileName picks a type from a file name. The extension is matched without
// regard to case ("a.JPEG"), only the last extension counts ("archive.jpg.zip" is not an image),
// and a bare "jpg" with no dot gets no type. Every name that is not recognised falls back to
// application/octet-stream. Both the .m3u and .pls playlists map to one type. XmlEscape must
// replace the five XML special characters and pass UTF-8 bytes through unchanged. ObexTimestamp
// writes UTC as YYYYMMDDTHHMMSSZ.
TEST(FolderListingWriter, TypesByExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"a.jpg", "image/jpeg"},
      {"a.JPEG", "image/jpeg"},
      {"a.gif", "image/gif"},
      {"clip.3gp", "video/3gpp"},
      {"clip.mp4", "video/mp4"},
      {"song.mp3", "audio/mp3"},
      {"tune.mid", "audio/mid"},
      {"tune.midi", "audio/midi"},
      {"voice.amr", "audio/amr"},
      {"ring.bas", "audio/bas"},
      {"ring.imy", "audio/imelody"},
      {"list.m3u", "application/audio-playlist"},
      {"list.pls", "application/audio-playlist"},
      {"notes.txt", "application/octet-stream"},
      {"jpg", "application/octet-stream"},
      {"archive.jpg.zip", "application/octet-stream"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(TypeForFileName(name), type) << name;
}

TEST(FolderListingWriter, EscapesXmlCharacters) {
  EXPECT_EQ(XmlEscape("a&b'c\"d<e>f"), "a&amp;b&apos;c&quot;d&lt;e&gt;f");
  EXPECT_EQ(XmlEscape("M\xC3\xBAsica"), "M\xC3\xBAsica");
}

TEST(FolderListingWriter, TimestampIsUtc) {
  using namespace std::chrono;
  // 2005-03-15 13:45:01 gives "20050315T134501Z": each field is zero-padded to a fixed width, with
  // T between date and time and Z at the end.
  EXPECT_EQ(ObexTimestamp(sys_days{year{2005} / 3 / 15} + hours{13} + minutes{45} + seconds{1}),
            "20050315T134501Z");
  // The last second of a year checks that the fields carry no rounding into the next day or year.
  EXPECT_EQ(ObexTimestamp(sys_days{year{1999} / 12 / 31} + hours{23} + minutes{59} + seconds{59}),
            "19991231T235959Z");
}

// Phone style writes one element per line, each ended by CR LF, with attributes in the order name,
// size, type, modified; a folder gets size "0" and type "folder". The "<a>.mp3" entry shows that
// names are XML-escaped. Standard style orders attributes as modified, name, user-perm. With the
// second argument true, Phone style still writes <parent-folder/> but Standard style writes none.
TEST(FolderListingWriter, PhoneAndStandardEntries) {
  using namespace std::chrono;
  const auto when = sys_days{year{2010} / 1 / 2} + hours{3} + minutes{4} + seconds{5};
  const std::vector<ListingEntry> entries = {{"Music", true, 0, when},
                                             {"<a>.mp3", false, 42, when}};
  const std::string phone = WriteFolderListing(entries, true, ServerStyle::Phone);
  EXPECT_NE(phone.find("<parent-folder/>\r\n<folder name=\"Music\" size=\"0\" type=\"folder\" "
                       "modified=\"20100102T030405Z\"/>\r\n<file name=\"&lt;a&gt;.mp3\" "
                       "size=\"42\" type=\"audio/mp3\" modified=\"20100102T030405Z\"/>\r\n"
                       "</folder-listing>\r\n"),
            std::string::npos);
  const std::string standard = WriteFolderListing(entries, false, ServerStyle::Standard);
  EXPECT_NE(standard.find("<parent-folder/>"), std::string::npos);
  EXPECT_NE(
      standard.find("<folder modified=\"20100102T030405Z\" name=\"Music\" user-perm=\"RW\"/>"),
      std::string::npos);
  EXPECT_EQ(WriteFolderListing(entries, true, ServerStyle::Standard).find("parent-folder"),
            std::string::npos);
}

}  // namespace
}  // namespace telefilo::sim
