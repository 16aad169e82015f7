// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "FolderListing.h"
#include "QtPrinters.h"

namespace telefilo {
// Google Test finds this overload by argument-dependent lookup, so it must sit in the namespace of
// RemoteRow; a failed comparison then prints each row as {caption | size | time | image} instead
// of raw bytes.
void PrintTo(const RemoteRow& row, std::ostream* os) {
  *os << "{" << row.caption.toStdString() << " | " << row.sizeText.toStdString() << " | "
      << row.timeText.toStdString() << " | " << row.imageIndex << "}";
}
}  // namespace telefilo

using namespace telefilo;

namespace {

// Lines as the engine stores them: one per answer, bytes below 32 dropped,
// each byte one character.
QStringList Packets(std::initializer_list<const char*> utf8Pieces) {
  QStringList lines;
  for (const char* piece : utf8Pieces) {
    QString line;
    // QByteArray built from a C string stops at its first NUL, so a piece can never carry byte 0;
    // the NUL test below appends it by hand.
    for (char c : QByteArray(piece)) {
      // The byte is compared as unsigned so that bytes of 128 and up stay, each widened to one
      // QChar; a two-byte UTF-8 "Ж" becomes two characters, and CR and LF vanish, so the parser
      // has to reassemble UTF-8 from those characters.
      if (static_cast<uint8_t>(c) > 31) line.append(QChar(static_cast<uint8_t>(c)));
    }
    lines.append(line);
  }
  return lines;
}

// The usual prolog and opening element; its CR LF pairs are removed when it goes through Packets.
const char kHead[] =
    "<?xml version=\"1.0\"?>\r\n<!DOCTYPE folder-listing SYSTEM \"obex-folder-listing.dtd\">\r\n"
    "<folder-listing version=\"1.0\">\r\n";

// Expected rows are decoded with fromUtf8, unlike Packets, so a matching caption proves the parser
// decoded the UTF-8 itself.
RemoteRow Row(const char* caption, const char* size, const char* time, int image) {
  return {QString::fromUtf8(caption), QString::fromUtf8(size), QString::fromUtf8(time), image};
}

}  // namespace

// Lookup is by exact string: a changed case, a trailing space, an empty type or an unknown type
// all give 0.
TEST(FolderListing, TypeTableIsExactAndCaseSensitive) {
  struct Case {
    const char* type;
    int image;
  } cases[] = {
      {"image/jpeg", 1},
      {"image/gif", 2},
      {"video/3gpp", 3},
      {"video/mp4", 3},
      {"audio/mp3", 4},
      {"audio/mid", 4},
      {"audio/midi", 4},
      {"audio/amr", 3},
      {"audio/bas", 3},
      {"audio/imelody", 3},
      {"application/audio-playlist", 4},
      {"folder", 5},
      {"Image/JPEG", 0},
      {"image/jpeg ", 0},
      {"", 0},
      {"text/plain", 0},
  };
  // Streaming the type names the failing case in the message.
  for (const Case& c : cases)
    EXPECT_EQ(ImageIndexForType(QString::fromUtf8(c.type)), c.image) << c.type;
}

// "YYYYMMDDTHHMMSS" becomes "DD.MM.YYYY HH:MM:SS", and a trailing Z is dropped.
TEST(FolderListing, TimestampsAreRearranged) {
  EXPECT_EQ(ListingTimeText("20050315T134501"), "15.03.2005 13:45:01");
  EXPECT_EQ(ListingTimeText("20050315T134501Z"), "15.03.2005 13:45:01");
  // Fields past the end of a short text come out empty while the separators stay: "200503" gives
  // year 2005, month 03 and no day, hence ".03.2005 ::".
  EXPECT_EQ(ListingTimeText(""), ".. ::");
  EXPECT_EQ(ListingTimeText("200503"), ".03.2005 ::");
}

// Unlike the display text, the parsed moment needs the whole form: a Z means UTC, its absence
// means local time, and a short, too long, non-digit or out-of-range (month 13) text gives
// nullopt.
TEST(FolderListing, ListedTimesAreMomentsInUtcOrLocalTime) {
  const QDate date(2005, 3, 15);
  const QTime time(13, 45, 1);
  EXPECT_EQ(ListingTime("20050315T134501Z"), QDateTime(date, time, Qt::UTC));
  EXPECT_EQ(ListingTime("20050315T134501"), QDateTime(date, time, Qt::LocalTime));
  for (const char* bad : {"", "200503", "20050315T1345", "20051315T134501", "20050315X134501",
                          "20050315T134501ZZ", "2005031xT134501"})
    EXPECT_EQ(ListingTime(QString::fromLatin1(bad)), std::nullopt) << bad;
}

TEST(FolderListing, ParsesListingsOfEveryForm) {
  struct Case {
    const char* what;
    QStringList lines;
    QList<RemoteRow> rows;
  };
  // Each case pairs the stored lines with every row expected, in listing order; parent-folder
  // yields no row, and a folder without a type still gets image 5.
  const Case cases[] = {
      {"the phone's form",
       Packets({kHead,
                "<parent-folder/>\r\n"
                "<file name=\"a.jpg\" size=\"1234\" type=\"image/jpeg\" "
                "modified=\"20050315T134501Z\"/>\r\n"
                "<folder name=\"Pictures\" size=\"0\" type=\"folder\" "
                "modified=\"20041231T235959\"/>\r\n"
                "</folder-listing>\r\n"}),
       {Row("a.jpg", "1234", "15.03.2005 13:45:01", 1),
        Row("Pictures", "0", "31.12.2004 23:59:59", 5)}},
      {"a standard server: no parent-folder, folder without type, other order, extra attributes",
       Packets({"<?xml version=\"1.0\"?><folder-listing version=\"1.0\">"
                "<folder modified=\"20050101T000000Z\" name=\"Ring tones\" user-perm=\"RW\"/>"
                "<file modified=\"20050315T134501Z\" user-perm=\"RWD\" name=\"tone.mid\" "
                "type=\"audio/mid\" size=\"99\"/>"
                "</folder-listing>"}),
       {Row("Ring tones", "", "01.01.2005 00:00:00", 5),
        Row("tone.mid", "99", "15.03.2005 13:45:01", 4)}},
      {"a name cut by a packet boundary stays whole",
       Packets({kHead, "<parent-folder/><file name=\"Holi",
                "day.3gp\" size=\"7\" type=\"video/3gpp\" modified=\"\"/>", "</folder-listing>"}),
       {Row("Holiday.3gp", "7", ".. ::", 3)}},
      {"entities and UTF-8 names are decoded",
       Packets({kHead,
                "<parent-folder/><file name=\"Tom&apos;s &amp; &lt;Jerry&gt; &quot;q&quot; "
                "&#233;&#x263A;\" size=\"1\" type=\"x\" modified=\"\"/>"
                "<file name=\"&amp;apos;\" size=\"2\" type=\"x\" modified=\"\"/>"
                "<file name=\"Ж\xF0\x9F\x98\x80.amr\" size=\"3\" type=\"audio/amr\" modified=\"\"/>"
                "</folder-listing>"}),
       {Row("Tom's & <Jerry> \"q\" é☺", "1", ".. ::", 0), Row("&apos;", "2", ".. ::", 0),
        Row("Ж\xF0\x9F\x98\x80.amr", "3", ".. ::", 3)}},
      {"a text that ends inside an entry keeps the complete rows",
       Packets({kHead, "<parent-folder/><file name=\"one\" size=\"1\" type=\"x\" modified=\"\"/>",
                "<file name=\"two\" size=\"2\" ty"}),
       {Row("one", "1", ".. ::", 0)}},
      {"unsafe names are shown as listed",
       Packets({kHead,
                "<parent-folder/><file name=\"..\" size=\"1\" type=\"x\" modified=\"\"/>"
                "<file name=\"a/b\" size=\"1\" type=\"x\" modified=\"\"/></folder-listing>"}),
       {Row("..", "1", ".. ::", 0), Row("a/b", "1", ".. ::", 0)}},
      {"nothing arrived", {}, {}},
  };
  // The case text rides along so a failure shows which listing broke.
  for (const Case& c : cases) EXPECT_EQ(ParseFolderListing(c.lines), c.rows) << c.what;
}

TEST(FolderListing, TrailingNulBytesAreIgnored) {
  QStringList lines = Packets(
      {kHead,
       "<parent-folder/><file name=\"n\" size=\"1\" type=\"x\" modified=\"\"/></folder-listing>"});
  // NULs added after the closing tag bypass Packets, which would drop them.
  lines.last().append(QChar(0)).append(QChar(0));
  EXPECT_EQ(ParseFolderListing(lines), QList<RemoteRow>{Row("n", "1", ".. ::", 0)});
}

TEST(FolderListing, ListingsThatAreNotWellFormedStillShowEveryEntry) {
  struct Case {
    const char* what;
    QStringList lines;
    QList<RemoteRow> rows;
    // Whether the parser reported that it could read the listing at all, set through its optional
    // out-parameter.
    bool readable;
  };
  const Case cases[] = {
      {"a raw ampersand in a name",
       Packets({kHead,
                "<parent-folder/><file name=\"Tom & Jerry.mp3\" size=\"5\" type=\"audio/mp3\" "
                "modified=\"20050315T134501\"/><folder name=\"A&amp;B\" size=\"0\" "
                "type=\"folder\" modified=\"\"/></folder-listing>"}),
       {Row("Tom & Jerry.mp3", "5", "15.03.2005 13:45:01", 4), Row("A&B", "0", ".. ::", 5)},
       true},
      {"a raw less-than sign and an unknown entity",
       Packets({kHead,
                "<parent-folder/><file name=\"a<b &nbsp; &#65;\" size=\"1\" type=\"x\" "
                "modified=\"\"/></folder-listing>"}),
       {Row("a<b &nbsp; A", "1", ".. ::", 0)},
       true},
      {"line ends between attributes, kept as spaces by the engine",
       {QString::fromLatin1(kHead) +
        "<parent-folder/><file name=\"x&y\" size=\"1\"  type=\"image/gif\"  modified=\"\"/>"},
       {Row("x&y", "1", ".. ::", 2)},
       true},
      {"nothing that could be read", {QStringLiteral("\x01garbage & <<")}, {}, false},
      {"nothing arrived", {}, {}, false},
      {"a well-formed empty folder",
       Packets({kHead, "<parent-folder/></folder-listing>"}),
       {},
       true},
  };
  for (const Case& c : cases) {
    // The flag starts at the opposite of the expected value, so a pass proves the parser wrote it
    // rather than leaving it as it was.
    bool readable = !c.readable;
    EXPECT_EQ(ParseFolderListing(c.lines, &readable), c.rows) << c.what;
    EXPECT_EQ(readable, c.readable) << c.what;
  }
}

TEST(FolderListing, AmpersandsWithoutASemicolonAreReadInOnePass) {
  // A broken phone's name of a million "&": each one is looked at once, not
  // searched past to the end of the value (which would take hours).
  const QString name(1 << 20, u'&');
  // Built directly rather than through Packets, so the 1,048,576 ampersands go in unchanged as one
  // line.
  const QStringList lines = {QString::fromLatin1(kHead) +
                             QStringLiteral("<parent-folder/><file name=\"%1\" size=\"1\" "
                                            "type=\"x\" modified=\"\"/></folder-listing>")
                                 .arg(name)};
  const QList<RemoteRow> rows = ParseFolderListing(lines);
  // ASSERT stops the test here, so rows[0] is never read from an empty list.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].caption, name);
}
