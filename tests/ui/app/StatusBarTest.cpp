// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar: port, model and connection at each state; the phone's
// current folder as the user moves; the summary after a batch and the word
// after a Cancel; the whole name of a cut cell as its tool tip.
#include <QHelpEvent>
#include <QStatusBar>
#include <QTest>
#include <QToolTip>

#include "Fault.h"
#include "PlainText.h"
#include "TransferFixture.h"

namespace {

class StatusBarTest : public PhoneWindowTest {
 protected:
  QString Connection() const { return form->StatusConnection->text(); }
  // The folder as the bar shows it; empty while it is hidden.
  QString Folder() const {
    return form->StatusPhoneFolder->isVisible() ? form->StatusPhoneFolder->text() : QString();
  }
};

TEST_F(StatusBarTest, ConnectionAndPhoneFolderFollowEachState) {
  form->show();
  QCoreApplication::processEvents();
  const QString port = QString::fromStdString(sim->SlavePath());
  EXPECT_EQ(form->statusBar()->objectName(), "StatusBar");
  EXPECT_EQ(Connection(), "No port open");
  EXPECT_EQ(Folder(), "");

  ASSERT_NO_FATAL_FAILURE(OpenPort());
  EXPECT_EQ(Connection(), "Port " + port + " open, not connected");
  EXPECT_EQ(Folder(), "");

  Click(form->btn_OBEX_Connect);
  ASSERT_TRUE(form->link().state.IsConnected);
  // The simulated phone names itself "MODEL=V3".
  EXPECT_EQ(Connection(), "Connected to V3 on " + port);
  EXPECT_EQ(Folder(), "/");

  const struct {
    const char* step;
    QString expected;
    bool refused;  // the phone says no: the folder stays
  } moves[] = {
      {"Pictures", "/Pictures", false},
      {"2005", "/Pictures/2005", false},
      {"parent", "/Pictures", false},
      {"parent", "/", false},
      {"parent", "/", true},
      {"Ring tones", "/Ring tones", false},
      {"root", "/", false},
  };
  for (const auto& move : moves) {
    SCOPED_TRACE(move.step);
    boxes.clear();
    const QString step = QString::fromLatin1(move.step);
    if (step == "parent") {
      Click(form->btn_GotoParent);
    } else if (step == "root") {
      Click(form->btn_GotoRoot);
    } else {
      ASSERT_NO_FATAL_FAILURE(DoubleClick(step));
    }
    EXPECT_EQ(Folder(), move.expected);
    EXPECT_EQ(boxes.empty(), !move.refused) << BoxTexts().join(" | ").toStdString();
  }

  ASSERT_NO_FATAL_FAILURE(DoubleClick("Pictures"));
  Click(form->btn_OBEX_Disconnect);
  EXPECT_EQ(Connection(), "Port " + port + " open, not connected");
  EXPECT_EQ(Folder(), "");
  // A new session starts at the root again.
  Click(form->btn_OBEX_Connect);
  EXPECT_EQ(Folder(), "/");
}

TEST_F(StatusBarTest, StatusTextsAreNeverMarkup) {
  for (const QLabel* label : {form->StatusConnection, form->StatusPhoneFolder, form->StatusNote})
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
}

TEST_F(StatusBarTest, CutNameShowsItsWholeTextAsPlainToolTip) {
  form->show();
  QCoreApplication::processEvents();
  const QString longName =
      QStringLiteral("<b>holiday</b> ") + QString(80, QLatin1Char('x')) + QStringLiteral(".jpg");
  QTreeWidgetItem* cut = form->LV->AddRow(longName, {"1", "01.01.2024 00:00:00"}, 1);
  QTreeWidgetItem* whole = form->LV->AddRow("a.jpg", {"1", "01.01.2024 00:00:00"}, 1);
  EXPECT_TRUE(form->LV->CellCut(cut, 0));
  EXPECT_FALSE(form->LV->CellCut(whole, 0));
  EXPECT_FALSE(form->LV->CellCut(cut, 1));

  QWidget* viewport = form->LV->viewport();
  const QPoint at = form->LV->visualItemRect(cut).topLeft() + QPoint(20, 2);
  QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
  QCoreApplication::sendEvent(viewport, &help);
  EXPECT_EQ(QToolTip::text(), telefilo::PlainToolTip(longName));
  EXPECT_NE(QToolTip::text(), longName);  // escaped, not read as markup

  QToolTip::hideText();
  const QPoint shortAt = form->LV->visualItemRect(whole).topLeft() + QPoint(20, 2);
  QHelpEvent noHelp(QEvent::ToolTip, shortAt, viewport->mapToGlobal(shortAt));
  QCoreApplication::sendEvent(viewport, &noHelp);
  EXPECT_FALSE(noHelp.isAccepted());  // a whole name has no tool tip of its own
}

using telefilo::sim::Fault;

class BatchStatusTest : public TransferWindowTest {};

TEST_F(BatchStatusTest, BatchEndsWithOneLineSummary) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  EXPECT_EQ(form->StatusNote->text(), "");
  Select(form->LV, {"apple.jpg", "Zebra.gif"});
  Click(form->btn_DownloadFile);
  EXPECT_EQ(form->StatusNote->text(), "Download: 2 done, 0 skipped, 0 failed.");

  // A batch that never started (nothing selected) leaves the last summary.
  Select(form->LV, {});
  form->btn_DownloadFileClick();
  ASSERT_TRUE(WaitForPhone());
  EXPECT_EQ(form->StatusNote->text(), "Download: 2 done, 0 skipped, 0 failed.");

  answer = QMessageBox::Yes;
  Select(form->LV, {"hello.txt"});
  Click(form->btn_DeleteFile);
  EXPECT_EQ(form->StatusNote->text(), "Delete: 1 done, 0 skipped, 0 failed.");
}

TEST_F(BatchStatusTest, ABatchCutShortByALostPortLeavesNoEarlierSummary) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  Select(form->LV, {"apple.jpg"});
  Click(form->btn_DownloadFile);
  ASSERT_EQ(form->StatusNote->text(), "Download: 1 done, 0 skipped, 0 failed.");

  sim->AddFault(Fault::HangUp(5).On(telefilo::kOpGet).Named("Zebra.gif"));
  Select(form->LV, {"Zebra.gif"});
  Click(form->btn_DownloadFile);
  ASSERT_FALSE(form->link().port.IsOpen());
  EXPECT_EQ(form->StatusNote->text(), "");
  EXPECT_EQ(form->StatusConnection->text(), "No port open");
}

TEST_F(BatchStatusTest, CancelSaysThePhoneWasDisconnectedAndConnectGoesOn) {
  sim->SetMaxPacket(64);  // hundreds of packets: time to press Cancel
  ASSERT_NO_FATAL_FAILURE(Connect());
  // A phone's pace: the Cancel comes while the file is under way.
  sim->SetLinkPace(115200, std::chrono::milliseconds(5));
  Select(form->LV, {"movie.3gp", "Zebra.gif"});
  bool cancelled = false;
  WhileRunning user([&] {
    if (!progress->isVisible() || progress->StaticText1->text().toInt() < 2000) return false;
    QTest::mouseClick(progress->Button1, Qt::LeftButton);
    cancelled = true;
    return true;
  });
  Click(form->btn_DownloadFile);
  ASSERT_TRUE(cancelled);
  ASSERT_FALSE(form->link().state.IsConnected);
  const QString note = form->StatusNote->text();
  EXPECT_TRUE(note.startsWith("Download: 0 done, 0 skipped, ")) << note.toStdString();
  EXPECT_TRUE(note.contains(", cancelled.")) << note.toStdString();
  EXPECT_TRUE(
      note.endsWith("The phone was disconnected to end the transfer; \"OBEX Connect\" goes on."))
      << note.toStdString();
  EXPECT_TRUE(form->StatusConnection->text().endsWith("open, not connected"));
  EXPECT_FALSE(form->StatusPhoneFolder->isVisible());

  // The next session clears the word.
  Click(form->btn_OBEX_Connect);
  EXPECT_EQ(form->StatusNote->text(), "");
}

}  // namespace
