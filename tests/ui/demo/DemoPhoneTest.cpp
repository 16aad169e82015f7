// SPDX-License-Identifier: GPL-3.0-or-later
// The demo phone as telefilo-demo sets it up: its memory in a fresh
// temporary folder, its port in a port map of its own, and the window
// working against it on the offscreen platform.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QTreeWidget>
#include <memory>

#include "DemoFiles.h"
#include "DemoPhone.h"
#include "DemoWindow.h"
#include "LocalPaths.h"
#include "MainForm.h"
#include "MotorolaPortsNotifier.h"
#include "Pacing.h"
#include "PhoneSim.h"
#include "ProgressForm.h"
#include "QtPrinters.h"
#include "ReportListView.h"
#include "RunEventsUntil.h"

using telefilo::demo::DemoPhone;

namespace {

class DemoPhoneTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { phone = new DemoPhone; }
  static void TearDownTestSuite() {
    delete phone;
    phone = nullptr;
  }

  static QString Memory(const QString& relative) {
    return QDir(phone->MemoryFolder()).filePath(relative);
  }

  static DemoPhone* phone;
};

DemoPhone* DemoPhoneTest::phone = nullptr;

// What a file of each kind must start with, or how Qt must read it.
void ExpectKind(const QString& path) {
  SCOPED_TRACE(path.toStdString());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray head = file.read(16);
  const QString suffix = QFileInfo(path).suffix();
  if (suffix == QLatin1String("jpg") || suffix == QLatin1String("gif")) {
    QImageReader reader(path);
    EXPECT_EQ(reader.format(), suffix == QLatin1String("jpg") ? "jpeg" : "gif");
    EXPECT_FALSE(reader.read().isNull()) << reader.errorString().toStdString();
  } else if (suffix == QLatin1String("mid")) {
    EXPECT_EQ(head.left(4), "MThd");
  } else if (suffix == QLatin1String("amr")) {
    EXPECT_EQ(head.left(6), "#!AMR\n");
  } else if (suffix == QLatin1String("3gp")) {
    EXPECT_EQ(head.mid(4, 8), "ftyp3gp4");
  } else {
    ADD_FAILURE() << "a file of an unexpected kind";
  }
}

TEST_F(DemoPhoneTest, MemoryHoldsPhoneFoldersOfSampleMedia) {
  for (const char* folder : {"Pictures", "Audio", "Video", "Ringtones"}) {
    EXPECT_TRUE(QFileInfo(Memory(QString::fromLatin1(folder))).isDir()) << folder;
  }
  QStringList onDisk;
  QDirIterator it(phone->MemoryFolder(), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) onDisk.append(QDir(phone->MemoryFolder()).relativeFilePath(it.next()));
  onDisk.sort();
  QStringList reported = phone->Files();
  reported.sort();
  EXPECT_EQ(onDisk, reported);
  for (const QString& file : onDisk) ExpectKind(Memory(file));
  for (const QString& file : QDir(phone->UploadFolder()).entryList(QDir::Files)) {
    ExpectKind(QDir(phone->UploadFolder()).filePath(file));
  }
}

TEST_F(DemoPhoneTest, NamesExerciseTheProgram) {
  bool longName = false, apostropheAndAmpersand = false, beyondLatin1 = false, large = false;
  for (const QString& file : phone->Files()) {
    const QString name = QFileInfo(file).fileName();
    longName |= name.size() > 36;  // over the phone's name limit for uploads
    apostropheAndAmpersand |= name.contains(QLatin1Char('\'')) && name.contains(QLatin1Char('&'));
    for (QChar c : name) beyondLatin1 |= c.unicode() > 0xFF;
    large |= QFileInfo(Memory(file)).size() >= telefilo::demo::kLargeVideoSize;
  }
  EXPECT_TRUE(longName);
  EXPECT_TRUE(apostropheAndAmpersand);
  EXPECT_TRUE(beyondLatin1);
  EXPECT_TRUE(large);
}

TEST_F(DemoPhoneTest, FilesAndFoldersCarryDatesOfAnOldPhone) {
  QDirIterator it(phone->MemoryFolder(), QDir::AllEntries | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo info(it.next());
    EXPECT_EQ(info.lastModified().date().year(), 2005) << info.filePath().toStdString();
  }
}

TEST_F(DemoPhoneTest, PortMapShowsThePhoneAsAUsbModem) {
  const auto& map = phone->PortMap();
  const QString base = phone->Folder();
  EXPECT_EQ(map.sys, base + "/sys");
  EXPECT_EQ(map.dev, base + "/dev");
  EXPECT_EQ(map.port, base + "/dev/ttyACM0");
  const QFileInfo driver(map.sys + "/class/tty/ttyACM0/device/driver");
  EXPECT_TRUE(driver.isSymLink());
  EXPECT_EQ(QFileInfo(driver.symLinkTarget()).fileName(), "cdc_acm");
  EXPECT_TRUE(QFileInfo(driver.symLinkTarget()).isDir());
  EXPECT_EQ(QFileInfo(map.port).symLinkTarget(),
            QString::fromStdString(phone->Phone().SlavePath()));
  EXPECT_EQ(QDir(map.dev).entryList(QDir::System | QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{"ttyACM0"});
  // What the program reads from it: the one USB modem.
  QString list = QStringLiteral("untouched");
  telefilo::ScanModemPorts(telefilo::PortMap(map.Roots()), list);
  EXPECT_EQ(list, "\\DEVICE\\USBSER000=" + map.port);
}

TEST(DemoPhoneLifetimeTest, FolderGoesWithThePhone) {
  QString folder;
  {
    DemoPhone phone;
    folder = phone.Folder();
    EXPECT_TRUE(folder.startsWith(QDir::tempPath() + "/telefilo-demo-"));
    EXPECT_TRUE(QFileInfo::exists(phone.MemoryFolder()));
  }
  EXPECT_FALSE(QFileInfo::exists(folder));
}

// The main window and its progress window on the demo phone, as
// telefilo-demo runs them, with short pacing and recorded boxes (questions
// answered Yes). The local tree's one disk is a folder for downloads; the
// demo's folder of files to upload is its documents root.
class DemoWindowTest : public DemoPhoneTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(downloads.isValid());
    // The demo phone thinks 5 ms before each answer, at its real pace; the
    // program's shortest pause (100 ms after ATZ) must stay well longer than that,
    // or the reset's late "OK" ends the model query before the model is in.
    telefilo::Pacing::SetScale(0.3);
    form = new telefilo::TMainForm;
    progress = std::make_unique<telefilo::TProgressForm>();
    form->SetProgressForm(progress.get());
    form->SetMessageBoxHandler([this](const telefilo::MessageBoxRequest& request) {
      boxes.append(request.text);
      return (request.buttons & QMessageBox::Yes) ? QMessageBox::Yes : QMessageBox::Ok;
    });
    form->SetDiskRootsSource([this] { return QStringList{downloads.path()}; });
  }

  void TearDown() override {
    delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    progress.reset();
    telefilo::Pacing::SetScale(1.0);
  }

  bool WaitForPhone() {
    return RunEventsUntil([this] { return !form || !form->PhoneBusy(); }, std::chrono::seconds(30));
  }
  // Clicks a phone command and waits until it has ended.
  void Click(QAction* action) {
    action->trigger();
    ASSERT_TRUE(WaitForPhone());
  }

  // Set up as telefilo-demo does: the first show starts the port watcher on
  // the demo's port map, whose first list offers the demo port.
  bool ShowOnDemoPortMap() {
    telefilo::demo::PrepareDemoWindow(*form, *phone);
    form->show();
    return RunEventsUntil(
        [&] { return form->COM_Ports->count() > 0 && !form->LocalReadsPending(); });
  }

  void OpenAndConnect() {
    ASSERT_TRUE(ShowOnDemoPortMap());
    ASSERT_EQ(form->COM_Ports->count(), 1);
    ASSERT_EQ(form->COM_Ports->currentText(), phone->PortMap().port);
    ASSERT_TRUE(form->btn_OpenPort->isEnabled());
    form->btn_OpenPort->trigger();
    ASSERT_TRUE(form->link().port.IsOpen()) << boxes.join(" | ").toStdString();
    Click(form->btn_OBEX_Connect);
    ASSERT_TRUE(form->link().state.IsConnected) << boxes.join(" | ").toStdString();
  }

  void Enter(const QString& folder) {
    form->LV->clearSelection();
    QTreeWidgetItem* row = PhoneRow(folder);
    ASSERT_NE(row, nullptr) << folder.toStdString();
    form->LV->setCurrentItem(row);
    form->LVDblClick();
    ASSERT_TRUE(WaitForPhone());
  }

  QTreeWidgetItem* PhoneRow(const QString& caption) {
    for (int i = 0; i < form->LV->topLevelItemCount(); ++i) {
      if (form->LV->topLevelItem(i)->text(0) == caption) return form->LV->topLevelItem(i);
    }
    return nullptr;
  }

  // Selects exactly the rows of `list` with these captions.
  static void Select(telefilo::ReportListView* list, const QStringList& captions) {
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = list->topLevelItem(i);
      row->setSelected(captions.contains(row->text(0)));
    }
  }

  // Selects the local tree's root node of `path`.
  void ChooseLocalFolder(const QString& path) {
    for (int i = 0; i < form->TV->topLevelItemCount(); ++i) {
      QTreeWidgetItem* node = form->TV->topLevelItem(i);
      if (node->data(0, telefilo::TMainForm::kDirNameRole).value<telefilo::TDirName>().path ==
          path) {
        form->TV->setCurrentItem(node);
      }
    }
    ASSERT_EQ(form->CurrentLocalFolder(), path);
    ASSERT_TRUE(RunEventsUntil([&] { return !form->LocalReadsPending(); }));
  }

  static QByteArray Content(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
  }

  QTemporaryDir downloads;
  QPointer<telefilo::TMainForm> form;
  std::unique_ptr<telefilo::TProgressForm> progress;
  QStringList boxes;
};

TEST_F(DemoWindowTest, ConnectsAndBrowsesTheDemoPhone) {
  ASSERT_NO_FATAL_FAILURE(OpenAndConnect());
  EXPECT_EQ(form->link().state.PhoneDelay, 300);  // a quick model
  // The demo phone answers AT+MODE=22: no other maker's way is needed.
  EXPECT_EQ(form->link().modeSwitch, telefilo::ObexSwitch::Mode22);
  EXPECT_EQ(form->LV->Captions(), (QStringList{"Audio", "Pictures", "Ringtones", "Video"}));

  ASSERT_NO_FATAL_FAILURE(Enter("Pictures"));
  QStringList expected =
      QDir(Memory("Pictures")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  QStringList shown = form->LV->Captions();
  expected.sort();
  shown.sort();
  EXPECT_EQ(shown, expected);
  QTreeWidgetItem* party = PhoneRow("Tom's & Anna's party.jpg");
  ASSERT_NE(party, nullptr);
  EXPECT_EQ(party->text(1).toLongLong(),
            QFileInfo(Memory("Pictures/Tom's & Anna's party.jpg")).size());
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();

  // Close: the phone is disconnected (back in AT mode) and the window goes.
  form->btn_Close->trigger();
  EXPECT_TRUE(RunEventsUntil([this] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return form.isNull();
  }));
  EXPECT_FALSE(phone->Phone().InObexMode());
}

TEST_F(DemoWindowTest, TreeStartsOnTheFilesToUpload) {
  ASSERT_TRUE(ShowOnDemoPortMap());
  EXPECT_EQ(form->CurrentLocalFolder(), phone->UploadFolder());
  EXPECT_EQ(form->TV->currentItem()->text(0), "To the phone");
  QStringList listed = form->FilesView->Captions();
  QStringList samples = QDir(phone->UploadFolder()).entryList(QDir::Files);
  listed.sort();
  samples.sort();
  EXPECT_FALSE(samples.isEmpty());
  EXPECT_EQ(listed, samples);
  // The demo's folder stands in for the documents: still the desktop, the
  // documents and the one disk.
  EXPECT_EQ(form->TV->topLevelItemCount(), 3);
}

TEST_F(DemoWindowTest, DownloadsUploadsAndDeletesThroughTheWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenAndConnect());
  ASSERT_NO_FATAL_FAILURE(ChooseLocalFolder(downloads.path()));

  // Download into the chosen local folder, from two of the phone's folders:
  // byte for byte, and listed there.
  const QStringList batches[] = {
      {QString::fromUtf8("Колыбельная.mid"), "Voice memo.amr"},
      {"Tom's & Anna's party.jpg", "The first sunny day of the summer holidays at the lake.jpg",
       "Winking smiley.gif"}};
  const QString folders[] = {"Audio", "Pictures"};
  QStringList wanted;
  for (int i = 0; i < 2; ++i) {
    Click(form->btn_GotoRoot);
    ASSERT_NO_FATAL_FAILURE(Enter(folders[i]));
    Select(form->LV, batches[i]);
    Click(form->btn_DownloadFile);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
    for (const QString& name : batches[i]) {
      EXPECT_EQ(Content(downloads.filePath(name)), Content(Memory(folders[i] + "/" + name)))
          << name.toStdString();
    }
    wanted += batches[i];
  }
  ASSERT_TRUE(RunEventsUntil([&] { return !form->LocalReadsPending(); }));
  QStringList listed = form->FilesView->Captions();
  listed.sort();
  wanted.sort();
  EXPECT_EQ(listed, wanted);
  EXPECT_FALSE(progress->isVisible());
  EXPECT_TRUE(form->isEnabled());

  // Upload a tune from the demo's folder into the phone's current folder.
  ASSERT_NO_FATAL_FAILURE(ChooseLocalFolder(phone->UploadFolder()));
  Select(form->FilesView, {"Morning bells.mid"});
  Click(form->btn_UploadFile);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();
  EXPECT_EQ(Content(Memory("Pictures/Morning bells.mid")),
            Content(QDir(phone->UploadFolder()).filePath("Morning bells.mid")));
  EXPECT_NE(PhoneRow("Morning bells.mid"), nullptr);

  // Delete it again, after the question.
  Select(form->LV, {"Morning bells.mid"});
  Click(form->btn_DeleteFile);
  EXPECT_EQ(boxes, QStringList{"Delete file(s) from remote device???"});
  EXPECT_FALSE(QFileInfo::exists(Memory("Pictures/Morning bells.mid")));
  EXPECT_EQ(PhoneRow("Morning bells.mid"), nullptr);

  Click(form->btn_OBEX_Disconnect);
  EXPECT_FALSE(form->link().state.IsConnected);
  EXPECT_FALSE(phone->Phone().InObexMode());
  EXPECT_EQ(form->LV->topLevelItemCount(), 0);
  form->btn_Close->trigger();
  EXPECT_TRUE(RunEventsUntil([this] {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return form.isNull();
  }));
}

TEST_F(DemoWindowTest, AFolderDraggedFromThePhoneToTheTreeArrivesWholeWithItsDates) {
  ASSERT_NO_FATAL_FAILURE(OpenAndConnect());
  ASSERT_NO_FATAL_FAILURE(ChooseLocalFolder(downloads.path()));
  QTreeWidgetItem* node = form->TV->currentItem();
  Select(form->LV, {"Pictures"});
  const std::unique_ptr<QMimeData> data(form->LV->DragData());
  ASSERT_NE(data, nullptr);

  // Dragged over the tree's node and dropped there, as a desktop sends it.
  QWidget* viewport = form->TV->viewport();
  const QPoint at = form->TV->visualItemRect(node).center();
  QDragEnterEvent enter(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &enter);
  QDragMoveEvent move(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &move);
  ASSERT_TRUE(move.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(viewport, &drop);
  ASSERT_TRUE(drop.isAccepted());
  QCoreApplication::processEvents();
  ASSERT_TRUE(WaitForPhone());
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join(" | ").toStdString();

  // Every file under the phone's folder, byte for byte, with the phone's time.
  int files = 0;
  QDirIterator it(Memory("Pictures"), QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString relative = QDir(Memory(QString())).relativeFilePath(source);
    const QString copy = downloads.filePath(relative);
    EXPECT_EQ(Content(copy), Content(source)) << relative.toStdString();
    EXPECT_EQ(QFileInfo(copy).lastModified().toSecsSinceEpoch(),
              QFileInfo(source).lastModified().toSecsSinceEpoch())
        << relative.toStdString();
    ++files;
  }
  EXPECT_GE(files, 6);
  EXPECT_TRUE(QFileInfo(downloads.filePath("Pictures/Camera")).isDir());
  EXPECT_EQ(form->RemotePath(), "/");
}

}  // namespace
