// SPDX-License-Identifier: GPL-3.0-or-later
// How long the local file list takes to show a large folder: 10,000 media
// files among 10,000 others, listed by the window's own code on the
// offscreen platform, from the selection until the last row is in. Prints
// the best of three listings as its last line. The window runs in a
// temporary home, so neither the sample nor the tree's roots touch the user's.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "MainForm.h"
#include "ReportListView.h"

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid() || !QDir(home.path()).mkpath(QStringLiteral("Desktop")) ||
      !QDir(home.path()).mkpath(QStringLiteral("Documents")) ||
      !QDir(home.path()).mkpath(QStringLiteral("sample"))) {
    std::fprintf(stderr, "cannot create a temporary home\n");
    return 1;
  }
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
  QApplication app(argc, argv);

  constexpr int kMediaFiles = 10000;
  constexpr int kOtherFiles = 10000;
  const char* kMedia[] = {"jpg", "mp3", "gif", "3gp", "amr", "mid", "JPG", "Mp4"};
  const char* kOther[] = {"txt", "pdf", "doc", "png", "html"};
  const QDir folder(home.filePath(QStringLiteral("sample")));
  for (int i = 0; i < kMediaFiles + kOtherFiles; ++i) {
    const bool media = i < kMediaFiles;
    const QString name =
        media ? QStringLiteral("file %1.%2").arg(QString::number(i), QLatin1String(kMedia[i % 8]))
              : QStringLiteral("other %1.%2").arg(QString::number(i), QLatin1String(kOther[i % 5]));
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
      return 1;
    }
    file.write("x", i % 7);
  }

  auto* form = new telefilo::TMainForm;
  form->SetMessageBoxHandler([](const telefilo::MessageBoxRequest& request) {
    std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
    return QMessageBox::Ok;
  });
  const QString sample = folder.path();
  form->SetDiskRootsSource([sample] { return QStringList{sample}; });
  form->show();
  const auto settle = [form] {
    while (form->LocalReadsPending())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  };
  settle();
  QTreeWidgetItem* disk = form->TV->topLevelItem(2);
  if (!disk) return 1;

  qint64 best = -1;
  for (int run = 0; run < 3; ++run) {
    form->TV->setCurrentItem(form->TV->topLevelItem(0));
    settle();
    QElapsedTimer timer;
    timer.start();
    form->TV->setCurrentItem(disk);
    settle();
    const qint64 ms = timer.elapsed();
    best = best < 0 ? ms : std::min(best, ms);
    std::printf("run %d: %d files in %lld ms\n", run + 1, form->FilesView->topLevelItemCount(),
                static_cast<long long>(ms));
  }
  const int listed = form->FilesView->topLevelItemCount();
  form->close();
  std::printf("listed %d files in %lld ms (best of 3)\n", listed, static_cast<long long>(best));
  return listed == kMediaFiles ? 0 : 1;
}
