// SPDX-License-Identifier: GPL-3.0-or-later
// What the window remembers between runs, in a temporary settings file:
// geometry, splitters, column widths, the last local folder and the last
// port; and the name columns that stretch with the window.
#include <QComboBox>
#include <QHeaderView>
#include <QSettings>

#include "LocalPaths.h"
#include "PaneSplitter.h"
#include "WindowFixture.h"

namespace {

using telefilo::TMainForm;

class WindowSettingsTest : public PhoneWindowTest {
 protected:
  void SetUp() override {
    PhoneWindowTest::SetUp();
    ASSERT_TRUE(local.isValid());
    ASSERT_TRUE(QDir(local.path()).mkpath("A/B"));
    settingsPath = settingsDir.filePath("telefilo.conf");
    PrepareForm();
  }

  void PrepareForm() {
    form->SetDiskRootsSource([this] { return QStringList{local.path()}; });
    form->UseSettingsFile(settingsPath);
  }

  // Closes the window as the user would and starts a new one on the same file.
  void Restart() {
    ASSERT_TRUE(CloseWindow());
    MakeForm();
    PrepareForm();
  }

  void ShowAndSettle() {
    form->show();
    QCoreApplication::processEvents();
    ASSERT_TRUE(SettleLocal());
  }

  // Makes the tree's node of `path`, a root, current.
  void ChooseRoot(const QString& path) {
    for (int i = 0; i < form->TV->topLevelItemCount(); ++i) {
      QTreeWidgetItem* node = form->TV->topLevelItem(i);
      if (NodePath(node) == path) form->TV->setCurrentItem(node);
    }
    ASSERT_EQ(CurrentNodePath(), path);
    ASSERT_TRUE(SettleLocal());
  }

  static QString NodePath(const QTreeWidgetItem* node) {
    return node ? node->data(0, TMainForm::kDirNameRole).value<telefilo::TDirName>().path
                : QString();
  }

  QString CurrentNodePath() const { return NodePath(form->TV->currentItem()); }

  void WriteSetting(const QString& key, const QVariant& value) {
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.setValue(key, value);
  }

  // Two ports on offer: the phone's and another one.
  void OfferTwoPorts() {
    SettleWatcher();
    form->_NotifyEvent(
        true,
        telefilo::ParsePortList(QStringLiteral("\\DEVICE\\A=/dev/ttyFIRST\r\n\\DEVICE\\B=") +
                                QString::fromStdString(sim->SlavePath()) + QStringLiteral("\r\n")));
  }

  QTemporaryDir local;
  QTemporaryDir settingsDir;
  QString settingsPath;
};

TEST_F(WindowSettingsTest, WindowComesBackAsItWasLeft) {
  ASSERT_NO_FATAL_FAILURE(ShowAndSettle());
  form->resize(900, 640);
  QCoreApplication::processEvents();
  form->Splitter1->setSizes({200, form->Splitter1->width() - 200 - 8});
  form->Splitter2->setSizes({150, form->Splitter2->height() - 150 - 8});
  form->LV->setColumnWidth(1, 77);
  form->FilesView->setColumnWidth(0, 250);
  QCoreApplication::processEvents();
  const int phoneNameWidth = form->LV->columnWidth(0);
  ASSERT_NO_FATAL_FAILURE(ChooseRoot(local.path()));
  OfferTwoPorts();
  form->COM_Ports->setCurrentIndex(1);
  form->btn_OpenPort->trigger();
  ASSERT_TRUE(form->link().port.IsOpen());

  ASSERT_NO_FATAL_FAILURE(Restart());
  {
    // Written at the close.
    QSettings written(settingsPath, QSettings::IniFormat);
    EXPECT_EQ(written.value("local/folder").toString(), local.path());
    EXPECT_EQ(written.value("phone/port").toString(), QString::fromStdString(sim->SlavePath()));
  }
  ASSERT_NO_FATAL_FAILURE(ShowAndSettle());
  EXPECT_EQ(form->size(), QSize(900, 640));
  EXPECT_EQ(form->Splitter1->sizes()[0], 200);
  EXPECT_EQ(form->Splitter2->sizes()[0], 150);
  EXPECT_EQ(form->LV->columnWidth(1), 77);
  EXPECT_EQ(form->LV->columnWidth(0), phoneNameWidth);
  EXPECT_EQ(form->FilesView->columnWidth(0), 250);
  EXPECT_EQ(CurrentNodePath(), local.path());
  // The last port is picked again, though it is not the first listed.
  OfferTwoPorts();
  EXPECT_EQ(form->COM_Ports->currentText(), QString::fromStdString(sim->SlavePath()));
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
}

// A window left large (maximised) comes back with the same column widths at
// every start: the widths kept are those of the list they were kept for.
TEST_F(WindowSettingsTest, ColumnWidthsOfALargeWindowStayAcrossStarts) {
  for (bool maximised : {false, true}) {
    SCOPED_TRACE(maximised ? "maximised" : "large");
    QFile::remove(settingsPath);
    MakeForm();
    PrepareForm();
    ASSERT_NO_FATAL_FAILURE(ShowAndSettle());
    QList<int> widths;
    for (int run = 0; run < 4; ++run) {
      SCOPED_TRACE(run);
      if (run == 0) {
        if (maximised) {
          form->showMaximized();
        } else {
          form->resize(form->width() + 300, form->height() + 100);
        }
        QCoreApplication::processEvents();
      }
      const QList<int> now = {form->LV->columnWidth(0),        form->LV->columnWidth(1),
                              form->LV->columnWidth(2),        form->FilesView->columnWidth(0),
                              form->FilesView->columnWidth(1), form->LV->width(),
                              form->FilesView->width()};
      if (run == 0) {
        widths = now;
      } else {
        EXPECT_EQ(now, widths);
      }
      ASSERT_NO_FATAL_FAILURE(Restart());
      ASSERT_NO_FATAL_FAILURE(ShowAndSettle());
    }
  }
}

TEST_F(WindowSettingsTest, FirstRunKeepsTheDesign) {
  ASSERT_NO_FATAL_FAILURE(ShowAndSettle());
  EXPECT_EQ(form->Panel5->width(), 270);
  EXPECT_EQ(form->LV->columnWidth(0), 200);
  OfferTwoPorts();
  EXPECT_EQ(form->COM_Ports->currentIndex(), 0);
}

TEST_F(WindowSettingsTest, AFailedOpenKeepsTheLastPortWaitingToBePicked) {
  WriteSetting("phone/port", QString::fromStdString(sim->SlavePath()));
  MakeForm();
  PrepareForm();
  ASSERT_NO_FATAL_FAILURE(ShowAndSettle());
  // The last run's port is not listed yet; a port that is fails to open.
  SettleWatcher();
  form->_NotifyEvent(true,
                     telefilo::ParsePortList(QStringLiteral("\\DEVICE\\A=/dev/ttyFIRST\r\n")));
  ASSERT_EQ(form->COM_Ports->currentText(), "/dev/ttyFIRST");
  form->btn_OpenPort->trigger();
  ASSERT_FALSE(form->link().port.IsOpen());
  EXPECT_EQ(boxes.size(), 1u);
  // The last run's port comes and is picked as before.
  OfferTwoPorts();
  EXPECT_EQ(form->COM_Ports->currentText(), QString::fromStdString(sim->SlavePath()));
}

TEST_F(WindowSettingsTest, LastLocalFolderOpensThroughTheTreeOrIsGivenUpQuietly) {
  const struct {
    const char* name;
    QString remembered;
    QString expected;
  } cases[] = {
      {"deep folder", local.filePath("A/B"), local.filePath("A/B")},
      {"gone", local.filePath("A/gone/deeper"), QString()},
      {"outside every root", "/nowhere/at/all", QString()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSetting("local/folder", c.remembered);
    MakeForm();
    PrepareForm();
    ASSERT_NO_FATAL_FAILURE(ShowAndSettle());
    // None expected: the tree stays on the node it starts on.
    const QString expected =
        c.expected.isEmpty() ? NodePath(form->TV->topLevelItem(0)) : c.expected;
    // The walk reads one level at a time; each read settles in turn.
    ASSERT_TRUE(RunEventsUntil([&] { return CurrentNodePath() == expected; }))
        << CurrentNodePath().toStdString();
    ASSERT_TRUE(SettleLocal());
    EXPECT_EQ(CurrentNodePath(), expected);
    EXPECT_EQ(form->CurrentLocalFolder(), expected);
    EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  }
}

TEST_F(WindowSettingsTest, UnreadableSettingsKeepTheDesign) {
  WriteSetting("window/geometry", QByteArray("garbage"));
  WriteSetting("window/phoneColumns", QByteArray("garbage"));
  MakeForm();
  PrepareForm();
  ASSERT_NO_FATAL_FAILURE(ShowAndSettle());
  EXPECT_EQ(form->Panel5->width(), 270);
  EXPECT_EQ(form->LV->columnWidth(0), 200);
  EXPECT_EQ(form->LV->columnWidth(2), 120);
}

class ColumnStretchTest : public WindowTest {};

TEST_F(ColumnStretchTest, NameColumnsTakeWhatTheWindowGainsOrLoses) {
  form->show();
  QCoreApplication::processEvents();
  const QSize design = form->size();
  ASSERT_EQ(form->FilesView->columnWidth(0), 320);
  ASSERT_EQ(form->LV->columnWidth(0), 200);

  const struct {
    int grow;
    int localName;
    int phoneName;
  } steps[] = {
      {250, 570, 450},
      {100, 420, 300},
      // Below the design the name gives the width back.
      {-50, 270, 150},
      {0, 320, 200},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.grow);
    form->resize(design.width() + step.grow, design.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(form->FilesView->columnWidth(0), step.localName);
    EXPECT_EQ(form->LV->columnWidth(0), step.phoneName);
    EXPECT_EQ(form->FilesView->columnWidth(1), 100);
    EXPECT_EQ(form->LV->columnWidth(1), 100);
    EXPECT_EQ(form->LV->columnWidth(2), 120);
  }
}

}  // namespace
