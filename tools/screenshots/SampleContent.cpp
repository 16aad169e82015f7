// SPDX-License-Identifier: GPL-3.0-or-later
#include "SampleContent.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QTimeZone>
#include <QTreeWidget>
#include <fstream>
#include <string>

#include "MainForm.h"

namespace telefilo::screenshots {

namespace {

namespace fs = std::filesystem;

// 15 March 2005, 13:45:01 UTC, moved by whole days and a few minutes.
void SetTime(const fs::path& path, int dayOffset) {
  const QDateTime base(QDate(2005, 3, 15), QTime(13, 45, 1), QTimeZone::utc());
  // Each offset moves the time by whole days plus seven minutes a day, so offset 3 gives 18 March
  // 2005 at 14:06:01 UTC, and offset -20 gives 23 February at 11:25:01.
  const qint64 seconds = base.addDays(dayOffset).addSecs(dayOffset * 7 * 60).toSecsSinceEpoch();
  // Access and modification times both get the same whole second.
  const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void WriteFile(const fs::path& path, std::size_t size, int dayOffset) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  const std::string block(1024, '\x5A');
  // The file is written in 1 KiB blocks, with the last one cut short: 48213 bytes makes 47 full
  // blocks plus 85 bytes.
  for (std::size_t done = 0; done < size; done += block.size()) {
    out.write(block.data(), static_cast<std::streamsize>(std::min(block.size(), size - done)));
  }
  // Closing first flushes the buffer, so no later write can move the modification time set next.
  out.close();
  SetTime(path, dayOffset);
}

}  // namespace

void WritePhoneMemory(const fs::path& root) {
  fs::create_directories(root / "Pictures");
  fs::create_directories(root / "Sounds");
  fs::create_directories(root / "Videos");
  WriteFile(root / "holiday beach.jpg", 48213, 1);
  WriteFile(root / "Birthday cake.jpg", 61877, 3);
  WriteFile(root / "animated smile.gif", 7342, 4);
  WriteFile(root / "ringtone_classic.mid", 2984, 5);
  WriteFile(root / "Voice note 12.amr", 15611, 6);
  WriteFile(root / "skateboard.3gp", 201344, 8);
  WriteFile(root / "playlist.m3u", 312, 9);
  WriteFile(root / "notes.txt", 1207, 10);
  WriteFile(root / "Pictures" / "sunset.jpg", 54000, 2);
  // Folder times are set after the files, because adding a file to a folder updates the folder's
  // time.
  SetTime(root / "Pictures", -20);
  SetTime(root / "Sounds", -31);
  SetTime(root / "Videos", -12);
}

void WriteLocalHome(const fs::path& home) {
  fs::create_directories(home / "Desktop" / "Photos");
  for (const char* folder : {"Letters", "Phone", "Recipes"}) {
    fs::create_directories(home / "Documents" / folder);
  }
  WritePhoneMemory(home / "Documents" / "Phone");
  WriteFile(home / "Desktop" / "wallpaper.jpg", 88120, 0);
}

void ShowLocalPane(TMainForm& form) {
  // Folders are read off the window's thread: each step waits for its read.
  const auto settle = [&form] {
    // Each wait gives up after 5 s, even if reads are still pending.
    const QDeadlineTimer bound(5000);
    while (form.LocalReadsPending() && !bound.hasExpired())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  };
  settle();
  QTreeWidget* tree = form.TV;
  // The second root is taken as Documents, and the pane stays as it is if there is no such root.
  QTreeWidgetItem* documents = tree->topLevelItem(1);
  if (!documents) return;
  documents->setExpanded(true);
  // Expanding starts reading the children, so they only exist after this wait.
  settle();
  for (int i = 0; i < documents->childCount(); ++i) {
    // There is no break, so if several children are named Phone, the last one stays selected.
    if (documents->child(i)->text(0) == QLatin1String("Phone")) {
      tree->setCurrentItem(documents->child(i));
    }
  }
  settle();
}

}  // namespace telefilo::screenshots
