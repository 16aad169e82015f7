// SPDX-License-Identifier: GPL-3.0-or-later
// How long the window goes without handling its events while the phone
// works: the main window (offscreen) runs, against the simulated phone at a
// phone's pace, the connect, a listing, a 1 MiB download, a listing the
// phone takes 3 s to answer and a delete of five files (with the model's
// pauses), all at their real lengths. A timer on the UI thread ticks every
// 5 ms; the longest gap between two ticks is printed per command and, as
// the last line, over all of them. The window runs in a temporary home.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

#include "LocalPaths.h"
#include "MainForm.h"
#include "PhoneSim.h"
#include "ReportListView.h"

namespace {

using namespace std::chrono_literals;

// The longest time between two ticks of a 5 ms timer on the UI thread.
class GapMeter {
 public:
  GapMeter() {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { longest_ = std::max(longest_, clock_.restart()); });
  }
  void Start() {
    longest_ = 0;
    clock_.start();
    timer_.start(5);
  }
  qint64 Stop() {
    timer_.stop();
    return longest_;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

// Runs the event loop until `done` holds or `bound` has passed.
bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  QEventLoop loop;
  QTimer poll;
  QElapsedTimer clock;
  clock.start();
  bool ok = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) {
      ok = true;
      loop.quit();
    } else if (clock.elapsed() > bound.count()) {
      loop.quit();
    }
  });
  poll.start(1);
  loop.exec();
  return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  QTemporaryDir phone;
  if (!home.isValid() || !phone.isValid() || !QDir(home.path()).mkpath(QStringLiteral("local"))) {
    std::fprintf(stderr, "cannot create the temporary folders\n");
    return 1;
  }
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
  QApplication app(argc, argv);

  // The phone's memory: a 1 MiB file and five small ones.
  const auto write = [&](const QString& name, qint64 size) {
    QFile file(phone.filePath(name));
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
  };
  bool written = write(QStringLiteral("big.bin"), 1 << 20);
  for (int i = 1; i <= 5; ++i) written = write(QStringLiteral("note%1.txt").arg(i), 100) && written;
  if (!written) {
    std::fprintf(stderr, "cannot write the phone's files\n");
    return 1;
  }
  std::unique_ptr<telefilo::sim::PhoneSim> sim;
  try {
    sim = std::make_unique<telefilo::sim::PhoneSim>(
        telefilo::sim::PhoneSimOptions{.root = phone.path().toStdString()});
  } catch (const std::exception& error) {
    std::fprintf(stderr, "cannot start the simulated phone: %s\n", error.what());
    return 1;
  }
  // A USB phone: about 200 kB/s and 20 ms of thinking per request.
  sim->SetLinkPace(2000000, 20ms);

  const QString local = home.filePath(QStringLiteral("local"));
  auto* form = new telefilo::TMainForm;
  form->SetBluetoothBus(QStringLiteral("unix:path=/nonexistent/telefilo-bench-bus"));
  form->SetDiskRootsSource([local] { return QStringList{local}; });
  form->SetMessageBoxHandler([](const telefilo::MessageBoxRequest& request) {
    // The delete's question is answered Yes; anything else is worth seeing.
    if (!request.text.startsWith(QLatin1String("Delete file(s)"))) {
      std::fprintf(stderr, "message: %s\n", qPrintable(request.text));
    }
    return QMessageBox::Yes;
  });
  form->show();
  RunUntil([form] { return !form->LocalReadsPending(); }, 10s);
  for (int i = 0; i < form->TV->topLevelItemCount(); ++i) {
    QTreeWidgetItem* node = form->TV->topLevelItem(i);
    if (node->data(0, telefilo::TMainForm::kDirNameRole).value<telefilo::TDirName>().path == local)
      form->TV->setCurrentItem(node);
  }
  RunUntil([form] { return !form->LocalReadsPending(); }, 10s);
  // The simulated phone's port, as the port watcher would offer it.
  form->_NotifyEvent(
      true, {{QStringLiteral("\\DEVICE\\USBSER000"), QString::fromStdString(sim->SlavePath())}});

  GapMeter meter;
  qint64 longest = 0;
  bool ok = true;
  const auto measure = [&](const char* what, const std::function<void()>& start,
                           const std::function<bool()>& done) {
    QElapsedTimer took;
    took.start();
    meter.Start();
    start();
    const bool ended = RunUntil(done, 120s);
    const qint64 gap = meter.Stop();
    const qint64 ms = took.elapsed();
    longest = std::max(longest, gap);
    ok = ok && ended;
    std::printf("%-34s took %6lld ms, longest gap %4lld ms%s\n", what, static_cast<long long>(ms),
                static_cast<long long>(gap), ended ? "" : "  (did not end)");
    std::fflush(stdout);
  };
  const auto phoneDone = [form] { return !form->PhoneBusy(); };
  const auto select = [form](const QStringList& names) {
    form->LV->clearSelection();
    for (int i = 0; i < form->LV->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = form->LV->topLevelItem(i);
      if (names.contains(row->text(0))) row->setSelected(true);
    }
  };

  measure(
      "Open port", [form] { form->btn_OpenPort->trigger(); },
      [form] { return form->link().port.IsOpen(); });
  measure(
      "OBEX Connect (with the listing)", [form] { form->btn_OBEX_Connect->trigger(); }, phoneDone);
  measure(
      "Refresh", [form] { form->btn_Refresh->trigger(); }, phoneDone);
  measure(
      "Download 1 MiB",
      [&] {
        select({QStringLiteral("big.bin")});
        form->btn_DownloadFile->trigger();
      },
      phoneDone);
  measure(
      "Refresh, the phone thinks 3 s",
      [&] {
        sim->SetLinkPace(2000000, 3s);
        form->btn_Refresh->trigger();
      },
      phoneDone);
  sim->SetLinkPace(2000000, 20ms);
  measure(
      "Delete five files",
      [&] {
        select({QStringLiteral("note1.txt"), QStringLiteral("note2.txt"),
                QStringLiteral("note3.txt"), QStringLiteral("note4.txt"),
                QStringLiteral("note5.txt")});
        form->btn_DeleteFile->trigger();
      },
      phoneDone);
  measure(
      "OBEX Disconnect", [form] { form->btn_OBEX_Disconnect->trigger(); }, phoneDone);

  const bool downloaded =
      QFileInfo(QDir(local).filePath(QStringLiteral("big.bin"))).size() == 1 << 20;
  if (!downloaded) std::fprintf(stderr, "the download did not arrive whole\n");
  QPointer<telefilo::TMainForm> closing(form);
  form->close();
  RunUntil(
      [&closing] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return closing.isNull();
      },
      30s);
  std::printf("longest UI-thread gap: %lld ms\n", static_cast<long long>(longest));
  return ok && downloaded ? 0 : 1;
}
