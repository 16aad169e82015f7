// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoFiles.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTimeZone>
#include <algorithm>
#include <stdexcept>

#include "SampleMedia.h"

namespace telefilo::demo {

namespace {

// Writer writes files under one root, keeps the relative paths in the order written, and records
// each folder's latest day. Finish must come after the last Write, because adding a file changes
// its folder's time again.
class Writer {
 public:
  explicit Writer(const QString& root) : root_(root) {}

  // Writes `bytes` as `relative`, dated `days` days after the phone's first day.
  void Write(const QString& relative, const QByteArray& bytes, int days) {
    const QString path = root_.filePath(relative);
    if (!QDir().mkpath(QFileInfo(path).path())) {
      throw std::runtime_error("cannot create the folder of " + path.toStdString());
    }
    QFile file(path);
    // A short write counts as failure, as does a failed open.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
      throw std::runtime_error("cannot write " + path.toStdString() + ": " +
                               file.errorString().toStdString());
    }
    file.close();
    // The time is set after close, so no later flush of buffered bytes moves it again.
    SetTime(path, days);
    written_.append(relative);
    // A folder is dated by its latest file.
    for (QString folder = QFileInfo(relative).path(); folder != QLatin1String(".");
         folder = QFileInfo(folder).path()) {
      // operator[] adds a new folder at 0, and the days given here are never negative, so max
      // leaves the file's day.
      int& latest = folderDays_[folder];
      latest = std::max(latest, days);
    }
  }

  // Dates the folders once their files are in (adding a file redates them).
  QStringList Finish() {
    for (auto it = folderDays_.constBegin(); it != folderDays_.constEnd(); ++it) {
      SetTime(root_.filePath(it.key()), it.value());
    }
    return written_;
  }

  void WriteJpeg(const QString& relative, const QImage& image, int days) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // 85 is the JPEG quality. save fails when no JPEG writer is available, hence the hint in the
    // message.
    if (!image.save(&buffer, "JPG", 85)) {
      throw std::runtime_error("cannot make the JPEG picture " + relative.toStdString() +
                               " (is Qt's JPEG image plugin installed?)");
    }
    Write(relative, bytes, days);
  }

 private:
  // `days` days after the phone's first day, so the lists show the dates of
  // a phone of that age.
  static void SetTime(const QString& path, int days) {
    const QDateTime first(QDate(2005, 6, 4), QTime(9, 12, 30), QTimeZone::utc());
    // Each day also adds 37 minutes, so files differ in time of day. For days = 12 that is 444
    // minutes, which moves the clock from 9:12:30 to 16:36:30, twelve days on.
    const qint64 seconds = first.addDays(days).addSecs(days * 37 * 60).toSecsSinceEpoch();
    const timespec times[2] = {{static_cast<time_t>(seconds), 0},
                               {static_cast<time_t>(seconds), 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
  }

  QDir root_;
  QStringList written_;
  QMap<QString, int> folderDays_;
};

}  // namespace

// The paths come back in the order of the Write calls below, and Finish dates the folders last.
QStringList WritePhoneMemory(const QString& root) {
  Writer w(root);
  w.WriteJpeg(QStringLiteral("Pictures/Sunset at the harbour.jpg"), DrawSunset(640, 480), 12);
  // This name holds an apostrophe and an ampersand.
  w.WriteJpeg(QStringLiteral("Pictures/Tom's & Anna's party.jpg"), DrawParty(640, 480), 40);
  // This name is longer than the phone's 36 characters.
  w.WriteJpeg(QStringLiteral("Pictures/The first sunny day of the summer holidays at the lake.jpg"),
              DrawMeadow(640, 480), 55);
  w.Write(QStringLiteral("Pictures/Winking smiley.gif"), AnimatedGif(DrawWinkingSmiley(96), 60), 3);
  w.WriteJpeg(QStringLiteral("Pictures/Camera/IMG_0001.jpg"), DrawMeadow(320, 240), 61);
  w.WriteJpeg(QStringLiteral("Pictures/Camera/IMG_0002.jpg"), DrawSunset(320, 240), 62);

  w.Write(QStringLiteral("Audio/Voice memo.amr"), AmrSilence(4), 20);
  w.Write(QStringLiteral("Audio/Fr\u00FChlingslied.mid"), MidiFile(SpringSong(), 112, 73), 33);
  w.Write(QStringLiteral(
              "Audio/\u041A\u043E\u043B\u044B\u0431\u0435\u043B\u044C\u043D\u0430\u044F.mid"),
          MidiFile(Lullaby(), 72, 10), 34);

  w.Write(QStringLiteral("Ringtones/Ode to Joy.mid"), MidiFile(OdeToJoy(), 132, 80), 5);
  w.Write(QStringLiteral("Ringtones/Twinkle twinkle.mid"), MidiFile(TwinkleTwinkle(), 120, 12), 6);

  w.Write(QStringLiteral("Video/Ducks on the lake.3gp"), ThreeGpFile(48 * 1024), 56);
  // This is the one large file, of kLargeVideoSize bytes, so that a transfer lasts long enough to
  // watch.
  w.Write(QStringLiteral("Video/Holiday video.3gp"), ThreeGpFile(kLargeVideoSize), 58);
  return w.Finish();
}

QStringList WriteUploadSamples(const QString& folder) {
  Writer w(folder);
  w.Write(QStringLiteral("Morning bells.mid"),
          MidiFile({{72, 1}, {67, 1}, {64, 1}, {60, 3}, {0, 2}, {72, 1}, {67, 1}, {64, 1}, {60, 3}},
                   150, 14),
          90);
  w.WriteJpeg(QStringLiteral("Wallpaper.jpg"), DrawMeadow(176, 220), 91);
  // The returned paths are relative to `folder`.
  return w.Finish();
}

}  // namespace telefilo::demo
