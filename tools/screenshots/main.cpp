// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the main window (connected to the simulated phone, both lists
// filled and rows selected), the progress window in the middle of a transfer
// and the splash to PNG files:
//
//   telefilo-screenshots [OUTPUT_FOLDER]      (default: the current folder)
#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>

#include "BuildInfo.h"
#include "ImageLists.h"
#include "MainForm.h"
#include "Pacing.h"
#include "PhoneSim.h"
#include "ProgressForm.h"
#include "ReportListView.h"
#include "SampleContent.h"
#include "SplashForm.h"
#include "TelefiloApplication.h"

namespace {

using namespace telefilo;

// The offscreen platform cannot change a window's opacity and says so at
// each step of the splash's fade.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (text.contains(QLatin1String("does not support setting window opacity"))) return;
  if (type != QtDebugMsg) std::fprintf(stderr, "%s\n", qPrintable(text));
}

bool Save(QWidget& window, const QDir& folder, const QString& name) {
  QCoreApplication::processEvents();
  const QString path = folder.filePath(name);
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "could not write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

void SelectRow(ReportListView& list, const QString& caption) {
  for (int i = 0; i < list.topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = list.topLevelItem(i);
    if (row->text(0) == caption) {
      list.setCurrentItem(row);
      row->setSelected(true);
    }
  }
}

// The image lists at their size and enlarged, one row per list, by index.
QImage ImageListSheet() {
  const QList<QList<QIcon>> lists = {ToolBarImageList(), TreeImageList(), FileTypesImageList()};
  const int cell = 56;
  QImage sheet(cell * 12 + 8, cell * 3 + 8, QImage::Format_ARGB32);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  for (int row = 0; row < lists.size(); ++row) {
    for (int index = 0; index < lists[row].size(); ++index) {
      const QPoint at(4 + index * cell, 4 + row * cell);
      painter.drawPixmap(at, lists[row][index].pixmap(QSize(16, 16)));
      painter.drawPixmap(QRect(at + QPoint(18, 0), QSize(32, 32)),
                         lists[row][index].pixmap(QSize(16, 16), 2.0));
      painter.drawText(at + QPoint(0, 46), QString::number(index));
    }
  }
  return sheet;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The local pane shows a sample home of its own, not the user's.
  QTemporaryDir homeScratch(QDir::tempPath() + QStringLiteral("/telefilo-screenshots-XXXXXX"));
  const QString home = homeScratch.filePath(QStringLiteral("home/ann"));
  qputenv("HOME", home.toLocal8Bit());
  qputenv("XDG_CONFIG_HOME", (home + QStringLiteral("/.config")).toLocal8Bit());
  screenshots::WriteLocalHome(home.toStdString());
  qInstallMessageHandler(QuietMessages);
  TelefiloApplication app(argc, argv);
  TelefiloApplication::setApplicationName(kApplicationTitle);
  TelefiloApplication::setWindowIcon(ProgramIcon());
  TelefiloApplication::setQuitOnLastWindowClosed(false);
  // Pictures in a fixed locale, whatever the machine's.
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

  const QStringList args = QCoreApplication::arguments();
  const QDir output(args.size() > 1 ? args[1] : QDir::currentPath());
  if (!output.exists() && !QDir().mkpath(output.path())) {
    std::fprintf(stderr, "cannot create %s\n", qPrintable(output.path()));
    return 2;
  }

  // The phone's multi-second pacing is not needed for pictures.
  Pacing::SetScale(0.01);

  QTemporaryDir scratch;
  const std::filesystem::path phoneRoot = scratch.filePath(QStringLiteral("phone")).toStdString();
  screenshots::WritePhoneMemory(phoneRoot);
  sim::PhoneSim phone(sim::PhoneSimOptions{.root = phoneRoot, .record = true});

  // A port map of one USB modem whose device node is the phone's link.
  const QString sysRoot = scratch.filePath(QStringLiteral("sys"));
  const QString devRoot = scratch.filePath(QStringLiteral("dev"));
  const QString tty = sysRoot + QStringLiteral("/class/tty/ttyACM0");
  if (!QDir().mkpath(tty + QStringLiteral("/device")) || !QDir().mkpath(devRoot) ||
      !QFile::link(QStringLiteral("/sys/bus/usb/drivers/cdc_acm"),
                   tty + QStringLiteral("/device/driver")) ||
      !QFile::link(QString::fromStdString(phone.SlavePath()),
                   devRoot + QStringLiteral("/ttyACM0"))) {
    std::fprintf(stderr, "cannot make the port map in %s\n", qPrintable(scratch.path()));
    return 1;
  }

  auto* form = new TMainForm;
  form->SetPortMapRoots({sysRoot, devRoot});
  TProgressForm progress;
  form->SetProgressForm(&progress);
  int failures = 0;
  // Disk roots as on a typical machine, whatever this one has.
  form->SetDiskRootsSource([] {
    return QStringList{QStringLiteral("/"), QStringLiteral("/home")};
  });
  form->SetMessageBoxHandler([&](const MessageBoxRequest& request) {
    std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
    ++failures;
    return QMessageBox::Ok;
  });
  form->show();

  // The watcher offers the port; then the usual path.
  const QDeadlineTimer listed(5000);
  while (form->COM_Ports->count() == 0 && !listed.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  form->btn_OpenPort->trigger();
  form->btn_OBEX_Connect->trigger();
  screenshots::ShowLocalPane(*form);
  SelectRow(*form->LV, QStringLiteral("holiday beach.jpg"));
  SelectRow(*form->FilesView, QStringLiteral("Birthday cake.jpg"));
  form->LV->setFocus();
  if (failures > 0 || form->LV->topLevelItemCount() == 0) {
    std::fprintf(stderr, "the phone did not answer as expected\n");
    for (const auto& c : phone.ReceivedAtCommands()) std::fprintf(stderr, "at: %s\n", c.c_str());
    for (const auto& p : phone.ReceivedPackets())
      std::fprintf(stderr, "packet: %d bytes, %02x\n", int(p.size()), p[0]);
    std::fprintf(stderr, "reply: %s\n", qPrintable(form->link().ModemReply));
    return 1;
  }
  bool ok = Save(*form, output, QStringLiteral("main-window.png"));

  // A download of three files, the second one under way, 12 s in.
  QDateTime now = QDateTime(QDate(2005, 3, 15), QTime(13, 45, 1));
  progress.setClock([&now] { return now; });
  progress.BatchTotalBytes = 48213 + 61877 + 7342;
  progress.StaticText3->setText(QStringLiteral("61877"));
  progress.StaticText4->setText(QString::number(progress.BatchTotalBytes));
  TProgressForm::SetBarMaximum(progress.PB2, progress.BatchTotalBytes);
  TProgressForm::SetBarPosition(progress.PB2, 61877);
  progress.st_Name->setText(QStringLiteral("Downloading file(s) from phone"));
  progress.show();
  progress.st_FileName->setText(QStringLiteral("holiday beach.jpg"));
  progress.StaticText1->setText(QStringLiteral("0"));
  progress.StaticText2->setText(QStringLiteral("48213"));
  progress.PB1->setMaximum(48213);
  progress.FileProgress(30000, 30000);
  progress.LastPacketSended(61877);
  now = now.addSecs(12);
  progress.Timer1Timer();
  progress.Timer1->stop();
  ok = Save(progress, output, QStringLiteral("progress-window.png")) && ok;
  progress.hide();

  TSplashForm splash;
  splash.setWindowOpacity(1.0);
  splash.show();
  ok = Save(splash, output, QStringLiteral("splash.png")) && ok;
  splash.hide();

  const QString sheetPath = output.filePath(QStringLiteral("image-lists.png"));
  ok = ImageListSheet().save(sheetPath) && ok;
  std::printf("%s\n", qPrintable(sheetPath));

  form->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return ok ? 0 : 1;
}
