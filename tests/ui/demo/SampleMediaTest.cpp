// SPDX-License-Identifier: GPL-3.0-or-later
// The sample media the demo phone serves: each file is what its extension
// says, byte by byte where the format is simple, and read back by Qt where
// Qt can read it.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>

#include "SampleMedia.h"

using namespace telefilo::demo;

namespace {

quint32 BigEndian(const QByteArray& bytes, qsizetype at, int count) {
  quint32 value = 0;
  for (int i = 0; i < count; ++i) value = (value << 8) | quint8(bytes.at(at + i));
  return value;
}

// What a MIDI reader sees in a format-0 file: the note-ons and whether the
// track ends with its end-of-track event exactly at its stated length.
struct MidiSummary {
  int noteOns = 0;
  int noteOffs = 0;
  bool endsCleanly = false;
};

MidiSummary ReadMidi(const QByteArray& file) {
  MidiSummary summary;
  EXPECT_EQ(file.left(4), "MThd");
  EXPECT_EQ(BigEndian(file, 4, 4), 6u);
  EXPECT_EQ(BigEndian(file, 8, 2), 0u);  // format 0
  EXPECT_EQ(BigEndian(file, 10, 2), 1u);
  EXPECT_EQ(BigEndian(file, 12, 2), 96u);
  EXPECT_EQ(file.mid(14, 4), "MTrk");
  const qsizetype end = 22 + BigEndian(file, 18, 4);
  EXPECT_EQ(end, file.size());
  qsizetype at = 22;
  while (at < end) {
    while (quint8(file.at(at)) & 0x80) ++at;  // delta time
    ++at;
    const quint8 status = quint8(file.at(at++));
    if (status == 0xFF) {
      const quint8 type = quint8(file.at(at++));
      const quint8 length = quint8(file.at(at++));
      at += length;
      if (type == 0x2F) summary.endsCleanly = (at == end);
    } else if ((status & 0xF0) == 0x90) {
      ++summary.noteOns;
      at += 2;
    } else if ((status & 0xF0) == 0x80) {
      ++summary.noteOffs;
      at += 2;
    } else if ((status & 0xF0) == 0xC0) {
      at += 1;
    } else {
      ADD_FAILURE() << "unexpected status byte " << int(status);
      break;
    }
  }
  return summary;
}

TEST(SampleMediaTest, TunesAreWellFormedMidiFiles) {
  const QList<QList<Note>> tunes = {
      OdeToJoy(), TwinkleTwinkle(), Lullaby(), SpringSong(), {{0, 2}, {60, 1}, {0, 1}}};
  for (const QList<Note>& tune : tunes) {
    int notes = 0;
    for (const Note& note : tune) notes += note.key > 0;
    const MidiSummary summary = ReadMidi(MidiFile(tune, 120, 0));
    EXPECT_EQ(summary.noteOns, notes);
    EXPECT_EQ(summary.noteOffs, notes);
    EXPECT_TRUE(summary.endsCleanly);
  }
}

TEST(SampleMediaTest, LongNotesUseMultiByteDeltaTimes) {
  // 64 eighths = 3072 ticks: a delta of two bytes, 0x98 0x00 less the gap.
  const MidiSummary summary = ReadMidi(MidiFile({{60, 64}, {62, 1}}, 60, 0));
  EXPECT_EQ(summary.noteOns, 2);
  EXPECT_TRUE(summary.endsCleanly);
}

TEST(SampleMediaTest, AmrFileIsHeaderAndSilentFrames) {
  const QByteArray file = AmrSilence(4);
  EXPECT_EQ(file.left(6), QByteArray("#!AMR\n"));
  ASSERT_EQ(file.size(), 6 + 4 * 50);
  EXPECT_EQ(file.mid(6), QByteArray(200, char(0x7C)));
}

TEST(SampleMediaTest, ThreeGpFileHasFtypThenMdatOfTheWholeSize) {
  for (qint64 size : {qint64(0), qint64(32), qint64(1001), qint64(70000)}) {
    SCOPED_TRACE(size);
    const QByteArray file = ThreeGpFile(size);
    ASSERT_EQ(file.size(), std::max<qint64>(size, 32));
    EXPECT_EQ(BigEndian(file, 0, 4), 24u);
    EXPECT_EQ(file.mid(4, 8), "ftyp3gp4");
    EXPECT_EQ(file.mid(16, 8), "3gp4isom");
    EXPECT_EQ(BigEndian(file, 24, 4), quint32(file.size() - 24));
    EXPECT_EQ(file.mid(28, 4), "mdat");
  }
}

TEST(SampleMediaTest, AnimatedGifReadsBackFrameByFrame) {
  const QList<QImage> frames = DrawWinkingSmiley(48);
  ASSERT_EQ(frames.size(), 2);
  QByteArray bytes = AnimatedGif(frames, 60);
  EXPECT_EQ(bytes.left(6), "GIF89a");
  QBuffer buffer(&bytes);
  QImageReader reader(&buffer, "gif");
  ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
  EXPECT_EQ(reader.imageCount(), 2);
  EXPECT_EQ(reader.loopCount(), -1);  // for ever
  for (const QImage& drawn : frames) {
    const QImage read = reader.read();
    ASSERT_FALSE(read.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(read.size(), drawn.size());
    EXPECT_EQ(reader.nextImageDelay(), 600);
    // The palette is coarse: every pixel near its colour.
    int far = 0;
    for (int y = 0; y < read.height(); ++y) {
      for (int x = 0; x < read.width(); ++x) {
        const QColor a = read.pixelColor(x, y);
        const QColor b = drawn.pixelColor(x, y);
        if (std::abs(a.red() - b.red()) > 45 || std::abs(a.green() - b.green()) > 45 ||
            std::abs(a.blue() - b.blue()) > 45) {
          ++far;
        }
      }
    }
    EXPECT_EQ(far, 0);
  }
}

TEST(SampleMediaTest, PicturesAreDrawnNotBlank) {
  for (const QImage& image : {DrawSunset(160, 120), DrawParty(160, 120), DrawMeadow(160, 120)}) {
    EXPECT_EQ(image.size(), QSize(160, 120));
    EXPECT_NE(image.pixel(5, 5), image.pixel(80, 110));
  }
}

}  // namespace
