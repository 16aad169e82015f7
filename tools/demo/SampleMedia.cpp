// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleMedia.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <algorithm>

namespace telefilo::demo {

namespace {

// Writes the low `bytes` bytes of value, most significant first; e.g. 500000 with bytes 3 gives 07
// A1 20.
void AppendBigEndian(QByteArray& out, quint32 value, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
    out.append(static_cast<char>((value >> shift) & 0xFF));
  }
}

// GIF's 16-bit fields are little-endian: 320 gives 40 01.
void AppendLittle16(QByteArray& out, int value) {
  out.append(static_cast<char>(value & 0xFF));
  out.append(static_cast<char>((value >> 8) & 0xFF));
}

// A MIDI variable-length quantity: seven bits a byte, high bit set on all
// bytes but the last.
void AppendVariableLength(QByteArray& out, quint32 value) {
  // The seven-bit groups are collected lowest first and then written in reverse, so the most
  // significant group leads; e.g. 200 gives 81 48. Five groups hold 35 bits, more than a quint32
  // has, so the cap of five never cuts a value.
  quint8 bytes[5];
  int count = 0;
  do {
    bytes[count++] = static_cast<quint8>(value & 0x7F);
    value >>= 7;
  } while (value != 0 && count < 5);
  while (count > 0) {
    --count;
    out.append(static_cast<char>(bytes[count] | (count > 0 ? 0x80 : 0)));
  }
}

// The GIF palette: a 6 x 6 x 6 colour cube and 40 greys.
QList<QRgb> GifPalette() {
  // 216 cube colours and 40 greys make 256 entries, one per 8-bit index. Cube steps of 51 run from
  // 0 to 255, and the greys from 3 (i = 0) to 255 (i = 39).
  QList<QRgb> palette;
  for (int r = 0; r < 6; ++r) {
    for (int g = 0; g < 6; ++g) {
      for (int b = 0; b < 6; ++b) palette.append(qRgb(r * 51, g * 51, b * 51));
    }
  }
  for (int i = 0; i < 40; ++i) {
    const int grey = 3 + i * 252 / 39;
    palette.append(qRgb(grey, grey, grey));
  }
  return palette;
}

// LZW codes packed low bit first, as GIF wants them.
class CodeWriter {
 public:
  // The new code goes above the bits still pending, and whole bytes are flushed until fewer than 8
  // remain; with 9-bit codes at most 16 bits are ever held, well inside the 32-bit buffer.
  void Put(int code, int width) {
    bits_ |= static_cast<quint32>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      out_.append(static_cast<char>(bits_ & 0xFF));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  QByteArray Finish() {
    // The last partial byte goes out with its unused high bits zero.
    if (count_ > 0) out_.append(static_cast<char>(bits_ & 0xFF));
    bits_ = 0;
    count_ = 0;
    return out_;
  }

 private:
  QByteArray out_;
  quint32 bits_ = 0;
  int count_ = 0;
};

// The image data of one frame: 8-bit codes, every pixel sent as a literal,
// with a clear code often enough that the code width stays 9 bits. Larger
// than real compression would make it, but any decoder reads it.
QByteArray GifImageData(const QImage& indexed) {
  // Clear and end codes follow from the minimum code size of 8 written below: clear is 2^8 and end
  // is one more.
  constexpr int kClear = 256;
  constexpr int kEnd = 257;
  constexpr int kWidth = 9;
  // After a clear the decoder adds one table entry per code after the first, from 258 on; 200
  // literals bring it to at most 457, below 512, where it would widen its codes to 10 bits.
  constexpr int kLiteralsPerClear = 200;  // the table stays below 512 entries
  CodeWriter writer;
  writer.Put(kClear, kWidth);
  int sinceClear = 0;
  for (int y = 0; y < indexed.height(); ++y) {
    const uchar* line = indexed.constScanLine(y);
    for (int x = 0; x < indexed.width(); ++x) {
      // The count runs over pixels, not rows, so a clear can fall anywhere within a line.
      if (sinceClear == kLiteralsPerClear) {
        writer.Put(kClear, kWidth);
        sinceClear = 0;
      }
      // Format_Indexed8 indices are below 256, so each pixel is its own literal code.
      writer.Put(line[x], kWidth);
      ++sinceClear;
    }
  }
  writer.Put(kEnd, kWidth);
  const QByteArray codes = writer.Finish();

  QByteArray out;
  out.append(char(8));  // LZW minimum code size
  // Codes go out in sub-blocks of at most 255 bytes, each led by its length; e.g. 600 bytes of
  // codes become blocks of 255, 255 and 90.
  for (qsizetype at = 0; at < codes.size(); at += 255) {
    const qsizetype length = std::min<qsizetype>(255, codes.size() - at);
    out.append(static_cast<char>(length));
    out.append(codes.mid(at, length));
  }
  // A zero-length block ends the frame's image data.
  out.append(char(0));
  return out;
}

}  // namespace

// The track is built first so that its byte length is known for the MTrk header. 96 ticks a
// quarter make 48 ticks an eighth.
QByteArray MidiFile(const QList<Note>& tune, int bpm, int program) {
  constexpr int kTicksPerQuarter = 96;
  constexpr int kTicksPerEighth = kTicksPerQuarter / 2;
  QByteArray track;
  AppendVariableLength(track, 0);
  track.append("\xFF\x51\x03", 3);  // tempo: microseconds per quarter note
  // 120 bpm gives 500000 microseconds a quarter; a bpm below 1 counts as 1, so there is no
  // division by zero.
  AppendBigEndian(track, static_cast<quint32>(60'000'000 / std::max(1, bpm)), 3);
  AppendVariableLength(track, 0);
  track.append(char(0xC0));  // program change, channel 1
  track.append(static_cast<char>(std::clamp(program, 0, 127)));

  // delta holds the ticks waited since the last event: rests add to it, and each note leaves its
  // gap in it.
  quint32 delta = 0;
  for (const Note& note : tune) {
    // A length below one eighth counts as one, so every note or rest takes at least 48 ticks.
    const quint32 ticks = static_cast<quint32>(std::max(1, note.eighths)) * kTicksPerEighth;
    // A key of 0 or below is a rest: it writes no event and only delays the next note-on.
    if (note.key <= 0) {
      delta += ticks;
      continue;
    }
    // E.g. a quarter note (2 eighths) is 96 ticks: the key is held for 84 and the 12-tick gap
    // waits before the next note.
    const quint32 gap = ticks / 8;  // a little air between notes
    const char key = static_cast<char>(std::clamp(note.key, 1, 127));
    // The note-on (velocity 100) comes after the waited delta; the note-off (release velocity 64)
    // comes after the held part.
    AppendVariableLength(track, delta);
    track.append(char(0x90));
    track.append(key);
    track.append(char(100));
    AppendVariableLength(track, ticks - gap);
    track.append(char(0x80));
    track.append(key);
    track.append(char(64));
    // The gap carries over into the next delta, so each note-on falls exactly one full note length
    // after the one before.
    delta = gap;
  }
  // Trailing rests and the last gap delay the end-of-track event, so the tune keeps their length.
  AppendVariableLength(track, delta);
  track.append("\xFF\x2F\x00", 3);  // end of track

  // The header chunk: length 6, then format, track count and ticks per quarter note.
  QByteArray file("MThd", 4);
  AppendBigEndian(file, 6, 4);
  AppendBigEndian(file, 0, 2);  // format 0
  AppendBigEndian(file, 1, 2);  // one track
  AppendBigEndian(file, kTicksPerQuarter, 2);
  file.append("MTrk", 4);
  AppendBigEndian(file, static_cast<quint32>(track.size()), 4);
  file.append(track);
  return file;
}

// Each NO_DATA frame is a single header byte, 50 of them a second; e.g. 3 seconds make 6 + 150 =
// 156 bytes. Negative seconds give the header alone.
QByteArray AmrSilence(int seconds) {
  constexpr char kNoDataFrame = 0x7C;  // frame type 15, quality bit set
  QByteArray file("#!AMR\n");
  file.append(QByteArray(std::max(0, seconds) * 50, kNoDataFrame));
  return file;
}

QByteArray ThreeGpFile(qint64 size) {
  // 32 bytes is the 24-byte ftyp box plus the 8-byte mdat header, so anything smaller is raised to
  // that.
  size = std::max<qint64>(size, 32);
  QByteArray file;
  file.reserve(size);
  AppendBigEndian(file, 24, 4);
  file.append("ftyp3gp4", 8);
  AppendBigEndian(file, 0x200, 4);  // minor version
  file.append("3gp4isom", 8);
  // The mdat size counts its own 8-byte header and the noise: everything after the 24 bytes of
  // ftyp.
  AppendBigEndian(file, static_cast<quint32>(size - 24), 4);
  file.append("mdat", 4);
  // A fixed seed gives the same bytes on every call. The words are appended in the machine's byte
  // order, and the last take is cut so that the file ends at exactly `size`.
  QRandomGenerator noise(20050315);
  while (file.size() < size) {
    const quint32 word = noise.generate();
    const qsizetype take = std::min<qsizetype>(4, size - file.size());
    file.append(reinterpret_cast<const char*>(&word), take);
  }
  return file;
}

QByteArray AnimatedGif(const QList<QImage>& frames, int delayCs) {
  // No frames give an empty array, not even a header.
  if (frames.isEmpty()) return {};
  const QList<QRgb> palette = GifPalette();
  // The first frame sets the screen size; later frames are stretched to it, as scaled ignores the
  // aspect ratio by default.
  const int width = frames.front().width();
  const int height = frames.front().height();

  QByteArray out("GIF89a");
  AppendLittle16(out, width);
  AppendLittle16(out, height);
  out.append(char(0xF7));  // global colour table of 256 entries
  out.append(char(0));     // background colour
  out.append(char(0));     // no aspect ratio
  // The table is written as 768 bytes of RGB in palette order, so the frames' indices point
  // straight into it.
  for (QRgb colour : palette) {
    out.append(static_cast<char>(qRed(colour)));
    out.append(static_cast<char>(qGreen(colour)));
    out.append(static_cast<char>(qBlue(colour)));
  }
  out.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00", 19);  // loop for ever

  for (const QImage& frame : frames) {
    // Every frame is mapped onto the same fixed palette, so the global table serves all frames and
    // none needs a local one.
    const QImage indexed =
        frame.scaled(width, height)
            .convertToFormat(QImage::Format_Indexed8, palette, Qt::ThresholdDither);
    out.append("\x21\xF9\x04\x00", 4);  // graphic control: no disposal, no transparency
    // The delay is in hundredths of a second (50 shows each frame for half a second); only its low
    // 16 bits are written.
    AppendLittle16(out, delayCs);
    out.append(char(0));
    out.append(char(0));
    out.append(char(0x2C));  // image descriptor: whole screen, no local palette
    AppendLittle16(out, 0);
    AppendLittle16(out, 0);
    AppendLittle16(out, width);
    AppendLittle16(out, height);
    out.append(char(0));
    out.append(GifImageData(indexed));
  }
  // The trailer byte ends the file.
  out.append(char(0x3B));
  return out;
}

QImage DrawSunset(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The horizon lies at 62% of the height; e.g. 240 gives 148 by integer division.
  const int horizon = height * 62 / 100;
  QLinearGradient sky(0, 0, 0, horizon);
  sky.setColorAt(0, QColor(32, 38, 92));
  sky.setColorAt(0.55, QColor(196, 84, 82));
  sky.setColorAt(1, QColor(252, 176, 76));
  p.fillRect(0, 0, width, horizon, sky);
  // The sun is centred on the horizon, so the sea painted after it hides its lower half.
  QRadialGradient sun(width * 0.6, horizon, height * 0.16);
  sun.setColorAt(0, QColor(255, 246, 180));
  sun.setColorAt(0.7, QColor(255, 200, 90));
  sun.setColorAt(1, QColor(255, 170, 70, 0));
  p.setPen(Qt::NoPen);
  p.setBrush(sun);
  p.drawEllipse(QPointF(width * 0.6, horizon), height * 0.16, height * 0.16);
  QLinearGradient sea(0, horizon, 0, height);
  sea.setColorAt(0, QColor(60, 52, 96));
  sea.setColorAt(1, QColor(14, 22, 48));
  p.fillRect(0, horizon, width, height - horizon, sea);
  p.setPen(QPen(QColor(255, 196, 110), 2));
  // Eleven reflection lines, evenly spaced below the horizon, each shorter by width/160 a side;
  // for a width of 320 the half-length runs from 30 down to 10.
  for (int i = 1; i < 12; ++i) {
    const int y = horizon + i * (height - horizon) / 13;
    const int half = width / 10 - i * width / 160;
    p.drawLine(int(width * 0.6) - half, y, int(width * 0.6) + half, y);
  }
  // The hill is closed along the horizon and filled last, so it lies over both the sky and the
  // sea.
  QPainterPath hills;
  hills.moveTo(0, horizon);
  hills.cubicTo(width * 0.1, horizon - height * 0.12, width * 0.25, horizon - height * 0.1,
                width * 0.4, horizon);
  hills.closeSubpath();
  p.fillPath(hills, QColor(24, 20, 40));
  return image;
}

QImage DrawParty(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(255, 236, 200));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A fixed seed draws the same 160 confetti strips of 6 by 3 pixels each time.
  QRandomGenerator confetti(1234);
  for (int i = 0; i < 160; ++i) {
    p.fillRect(confetti.bounded(width), confetti.bounded(height), 6, 3,
               QColor::fromHsv(confetti.bounded(360), 200, 240));
  }
  const QColor balloons[] = {QColor(230, 57, 70), QColor(69, 123, 157), QColor(255, 183, 3),
                             QColor(42, 157, 143)};
  // The balloons sit at 15%, 38%, 61% and 84% of the width, every other one 6% lower. Each string
  // is drawn before its balloon, so the balloon covers the string's top.
  for (int i = 0; i < 4; ++i) {
    const QPointF centre(width * (0.15 + 0.23 * i), height * (0.25 + 0.06 * (i % 2)));
    p.setPen(QPen(QColor(90, 90, 90), 1.5));
    p.drawLine(centre + QPointF(0, height * 0.11), centre + QPointF(width * 0.02, height * 0.55));
    p.setPen(Qt::NoPen);
    p.setBrush(balloons[i]);
    p.drawEllipse(centre, width * 0.07, height * 0.11);
  }
  // The cake fills the middle 30% of the width; the icing is its top quarter, and five candles
  // with flames stand evenly above it.
  const QRectF cake(width * 0.35, height * 0.62, width * 0.3, height * 0.25);
  p.setBrush(QColor(140, 82, 52));
  p.drawRoundedRect(cake, 8, 8);
  p.setBrush(QColor(255, 250, 245));
  p.drawRect(QRectF(cake.left(), cake.top(), cake.width(), cake.height() * 0.25));
  for (int i = 0; i < 5; ++i) {
    const qreal x = cake.left() + cake.width() * (0.15 + 0.175 * i);
    p.setBrush(QColor(100, 160, 230));
    p.drawRect(QRectF(x - 3, cake.top() - height * 0.07, 6, height * 0.07));
    p.setBrush(QColor(255, 190, 40));
    p.drawEllipse(QPointF(x, cake.top() - height * 0.09), 4, 7);
  }
  return image;
}

QImage DrawMeadow(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The gradient ends at 60% of the height, and its end colour fills the rest of the rectangle
  // before the hill covers the lower part.
  QLinearGradient sky(0, 0, 0, height * 0.6);
  sky.setColorAt(0, QColor(90, 160, 230));
  sky.setColorAt(1, QColor(200, 230, 250));
  p.fillRect(image.rect(), sky);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(255, 240, 120));
  p.drawEllipse(QPointF(width * 0.85, height * 0.15), height * 0.07, height * 0.07);
  QPainterPath hill;
  hill.moveTo(0, height * 0.55);
  hill.cubicTo(width * 0.3, height * 0.42, width * 0.6, height * 0.62, width, height * 0.5);
  hill.lineTo(width, height);
  hill.lineTo(0, height);
  hill.closeSubpath();
  p.fillPath(hill, QColor(96, 168, 72));
  p.setBrush(QColor(110, 72, 40));
  p.drawRect(QRectF(width * 0.2, height * 0.3, width * 0.03, height * 0.25));
  p.setBrush(QColor(50, 120, 50));
  p.drawEllipse(QPointF(width * 0.215, height * 0.28), width * 0.08, height * 0.12);
  // With a fixed seed the 90 flowers always land in the same places in the lower 40% of the
  // picture.
  QRandomGenerator flowers(42);
  for (int i = 0; i < 90; ++i) {
    const QPointF at(flowers.bounded(width), height * 0.6 + flowers.bounded(height * 0.4));
    p.setBrush(QColor::fromHsv(flowers.bounded(360), 150, 255));
    p.drawEllipse(at, 4, 4);
  }
  return image;
}

QList<QImage> DrawWinkingSmiley(int size) {
  QList<QImage> frames;
  // Two frames: both eyes open, then the right eye replaced by a line.
  for (bool wink : {false, true}) {
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 80, 0), size / 32.0));
    p.setBrush(QColor(255, 204, 0));
    p.drawEllipse(QRectF(size * 0.06, size * 0.06, size * 0.88, size * 0.88));
    p.setBrush(QColor(60, 40, 0));
    p.drawEllipse(QPointF(size * 0.36, size * 0.38), size * 0.06, size * 0.09);
    if (wink) {
      p.drawLine(QPointF(size * 0.56, size * 0.38), QPointF(size * 0.72, size * 0.38));
    } else {
      p.drawEllipse(QPointF(size * 0.64, size * 0.38), size * 0.06, size * 0.09);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(60, 40, 0), size / 20.0, Qt::SolidLine, Qt::RoundCap));
    // Arc angles are in sixteenths of a degree: from 200° through 140° to 340°, the lower curve of
    // a smile.
    p.drawArc(QRectF(size * 0.26, size * 0.36, size * 0.48, size * 0.36), 200 * 16, 140 * 16);
    // Painting is ended before the image is copied into the list, so each frame is complete.
    p.end();
    frames.append(image);
  }
  return frames;
}

// Key numbers: C4 = 60.
QList<Note> OdeToJoy() {
  // Lengths are in eighths: e.g. {64, 3} then {62, 1} is a dotted quarter and an eighth.
  return {{64, 2}, {64, 2}, {65, 2}, {67, 2}, {67, 2}, {65, 2}, {64, 2}, {62, 2}, {60, 2}, {60, 2},
          {62, 2}, {64, 2}, {64, 3}, {62, 1}, {62, 4}, {64, 2}, {64, 2}, {65, 2}, {67, 2}, {67, 2},
          {65, 2}, {64, 2}, {62, 2}, {60, 2}, {60, 2}, {62, 2}, {64, 2}, {62, 3}, {60, 1}, {60, 4}};
}

QList<Note> TwinkleTwinkle() {
  return {{60, 2}, {60, 2}, {67, 2}, {67, 2}, {69, 2}, {69, 2}, {67, 4},
          {65, 2}, {65, 2}, {64, 2}, {64, 2}, {62, 2}, {62, 2}, {60, 4}};
}

QList<Note> Lullaby() {
  return {{64, 1}, {64, 1}, {67, 5}, {64, 1}, {64, 2}, {67, 4}, {64, 1}, {67, 1}, {72, 2}, {71, 3},
          {69, 1}, {69, 2}, {67, 2}, {62, 1}, {64, 1}, {65, 2}, {62, 2}, {62, 1}, {64, 1}, {65, 4}};
}

QList<Note> SpringSong() {
  // {0, 1} is an eighth-note rest.
  return {{67, 2}, {72, 2}, {71, 1}, {72, 1}, {74, 2}, {72, 2}, {0, 1},
          {69, 1}, {67, 2}, {65, 2}, {64, 2}, {62, 2}, {60, 4}};
}

}  // namespace telefilo::demo
