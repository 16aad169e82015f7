// SPDX-License-Identifier: GPL-3.0-or-later
// Open and Rename on the local list's rows.
#include <QDesktopServices>
#include <QGuiApplication>
#include <QSet>
#include <QStyleHints>
#include <QTest>
#include <QUrl>

#include "LocalFixture.h"

namespace {

// Stands in for the desktop: records what it was asked to open.
class DesktopRecorder : public QObject {
  Q_OBJECT

 public:
  QList<QUrl> opened;

 public slots:
  void open(const QUrl& url) { opened.append(url); }
};

class LocalCommandsTest : public LocalWindowTest {
 protected:
  void SetUp() override {
    LocalWindowTest::SetUp();
    MakeFile(Desktop() + "/a.jpg", "picture a");
    MakeFile(Desktop() + "/b.jpg", "picture b");
    MakeFile(Desktop() + "/c.mp3", "sound c");
    Show();
  }

  void TearDown() override {
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    LocalWindowTest::TearDown();
  }

  void SelectRows(const QStringList& captions) {
    form->FilesView->clearSelection();
    for (const QString& caption : captions) Row(caption)->setSelected(true);
  }

  // Rename through the in-place editor, committed with Enter (or cancelled
  // with Escape).
  void RenameTo(const QString& text, Qt::Key key = Qt::Key_Return) {
    form->btn_RenameFile->trigger();
    QLineEdit* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    editor->setText(text);
    QTest::keyClick(editor, key);
    // The editor hands its text over through a queued call.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The rename runs off the window's thread.
    ASSERT_TRUE(SettleLocal());
  }

  // Open on the selected row; its look at the file runs off the window's thread.
  void OpenSelected() {
    form->btn_OpenFile->trigger();
    ASSERT_TRUE(SettleLocal());
  }

  DesktopRecorder desktop;
};

TEST_F(LocalCommandsTest, RenameKeepsEveryFileAndOnlyRenamesToAFreeName) {
  struct Case {
    const char* what;
    QString typed;
    QStringList captions;  // afterwards
    QStringList files;     // on disk afterwards
  };
  const Case cases[] = {
      {"a free name", "d.jpg", {"b.jpg", "c.mp3", "d.jpg"}, {"b.jpg", "c.mp3", "d.jpg"}},
      {"another file's name", "b.jpg", {"a.jpg", "b.jpg", "c.mp3"}, {"a.jpg", "b.jpg", "c.mp3"}},
      {"empty", "", {"a.jpg", "b.jpg", "c.mp3"}, {"a.jpg", "b.jpg", "c.mp3"}},
      {"a name with a folder",
       "../a.jpg",
       {"a.jpg", "b.jpg", "c.mp3"},
       {"a.jpg", "b.jpg", "c.mp3"}},
      {"another type stays listed until the next listing",
       "a.txt",
       {"a.txt", "b.jpg", "c.mp3"},
       {"a.txt", "b.jpg", "c.mp3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& name : QDir(Desktop()).entryList(QDir::Files)) {
      QFile::remove(Desktop() + "/" + name);
    }
    MakeFile(Desktop() + "/a.jpg", "picture a");
    MakeFile(Desktop() + "/b.jpg", "picture b");
    MakeFile(Desktop() + "/c.mp3", "sound c");
    Refresh();
    SelectRows({"a.jpg"});
    RenameTo(c.typed);
    EXPECT_EQ(form->FilesView->Captions(), c.captions);
    EXPECT_EQ(QDir(Desktop()).entryList(QDir::Files, QDir::Name), c.files);
    EXPECT_EQ(Read(Desktop() + "/b.jpg"), "picture b");
    // a.jpg's content, under whichever name it has now.
    for (const QString& name : c.files) {
      if (name != "b.jpg" && name != "c.mp3") {
        EXPECT_EQ(Read(Desktop() + "/" + name), "picture a");
      }
    }
    EXPECT_TRUE(boxes.empty());
  }
  // The row named a.txt leaves at the next listing.
  Refresh();
  EXPECT_EQ(form->FilesView->Captions(), (QStringList{"b.jpg", "c.mp3"}));
}

TEST_F(LocalCommandsTest, ARenameKeepsTheRowsSizeAndIconAndEscapeChangesNothing) {
  SelectRows({"c.mp3"});
  const QVariant icon = Row("c.mp3")->data(0, telefilo::ReportListView::kImageIndexRole);
  RenameTo("tone.mp3");
  ASSERT_NE(Row("tone.mp3"), nullptr);
  EXPECT_EQ(Row("tone.mp3")->text(1), "7");
  EXPECT_EQ(Row("tone.mp3")->data(0, telefilo::ReportListView::kImageIndexRole), icon);
  SelectRows({"tone.mp3"});
  RenameTo("other.mp3", Qt::Key_Escape);
  EXPECT_NE(Row("tone.mp3"), nullptr);
  EXPECT_TRUE(QFile::exists(Desktop() + "/tone.mp3"));
  EXPECT_FALSE(QFile::exists(Desktop() + "/other.mp3"));
}

TEST_F(LocalCommandsTest, OnlyTheCaptionIsEverEdited) {
  QTreeWidgetItem* row = Row("b.jpg");
  SelectRows({"b.jpg"});
  form->FilesView->setCurrentItem(row, 1);
  form->FilesView->setFocus();
  QTest::keyClick(form->FilesView, Qt::Key_F2);
  QLineEdit* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "b.jpg");
  QTest::keyClick(editor, Qt::Key_Escape);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

  // A click on the selected row's size, a double-click on it: no editor.
  const QRect sizeCell =
      form->FilesView->visualItemRect(row).adjusted(form->FilesView->columnWidth(0) + 2, 0, 0, 0);
  QGuiApplication::styleHints()->setMouseDoubleClickInterval(20);
  QTest::mouseClick(form->FilesView->viewport(), Qt::LeftButton, {}, sizeCell.center());
  QTest::qWait(60);
  EXPECT_EQ(OpenEditor(), nullptr);
  QTest::mouseDClick(form->FilesView->viewport(), Qt::LeftButton, {}, sizeCell.center());
  QTest::qWait(60);
  EXPECT_EQ(OpenEditor(), nullptr);
  EXPECT_EQ(row->text(1), "9");
}

TEST_F(LocalCommandsTest, OpenAndRenameActOnTheFirstSelectedRowInListOrder) {
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
  // Selected last to first: list order still decides.
  form->FilesView->clearSelection();
  Row("c.mp3")->setSelected(true);
  Row("b.jpg")->setSelected(true);
  OpenSelected();
  ASSERT_EQ(desktop.opened.size(), 1);
  EXPECT_EQ(desktop.opened[0], QUrl::fromLocalFile(Desktop() + "/b.jpg"));
  EXPECT_TRUE(boxes.empty());
  RenameTo("renamed.jpg");
  EXPECT_EQ(form->FilesView->Captions(), (QStringList{"a.jpg", "c.mp3", "renamed.jpg"}));
}

TEST_F(LocalCommandsTest, OpenReportsAMissingFileOrFolderAndARefusal) {
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
  SelectRows({"a.jpg"});
  ASSERT_TRUE(QFile::remove(Desktop() + "/a.jpg"));
  OpenSelected();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Exec Error $00000002 (ERROR_FILE_NOT_FOUND)");
  EXPECT_EQ(boxes[0].caption, "Telefilo");
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].buttons, QMessageBox::Ok);
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_TRUE(desktop.opened.isEmpty());

  // The desktop has no way to open it: said, never silent.
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "noProgramForThisType");
  SelectRows({"b.jpg"});
  OpenSelected();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_TRUE(boxes[1].text.contains("b.jpg"));
  EXPECT_EQ(boxes[1].caption, "Telefilo");

  // The folder itself went away.
  ASSERT_TRUE(QDir(Desktop()).removeRecursively());
  OpenSelected();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[2].text, "Exec Error $00000003 (ERROR_PATH_NOT_FOUND)");

  // Nothing selected: nothing happens.
  form->FilesView->clearSelection();
  OpenSelected();
  EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(LocalCommandsTest, RowsWhoseNamesAreNotValidTextOpenAndRenameTheirOwnFile) {
  // Latin-1 names that differ in one byte: both show as "a\uFFFD.jpg".
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
  const QByteArray folder = QFile::encodeName(Desktop());
  const QMap<QByteArray, QByteArray> contents = {{folder + "/a\xE9.jpg", "e acute"},
                                                 {folder + "/a\xE8.jpg", "e grave"}};
  for (auto it = contents.begin(); it != contents.end(); ++it) MakeRawFile(it.key(), it.value());
  Refresh();
  QList<QTreeWidgetItem*> rows;
  for (int i = 0; i < form->FilesView->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = form->FilesView->topLevelItem(i);
    if (row->text(0) == QStringLiteral("a\uFFFD.jpg")) rows.append(row);
  }
  ASSERT_EQ(rows.size(), 2);

  // Each row opens its own file.
  QList<QByteArray> opened;
  for (QTreeWidgetItem* row : rows) {
    form->FilesView->clearSelection();
    row->setSelected(true);
    OpenSelected();
    ASSERT_FALSE(desktop.opened.isEmpty()) << BoxTexts().join(" | ").toStdString();
    const QByteArray url = desktop.opened.takeLast().toEncoded();
    ASSERT_TRUE(url.startsWith("file://")) << url.toStdString();
    opened.append(QByteArray::fromPercentEncoding(url.mid(7)));
  }
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(QSet<QByteArray>(opened.begin(), opened.end()),
            QSet<QByteArray>({folder + "/a\xE9.jpg", folder + "/a\xE8.jpg"}));

  // Renaming the first row renames the file it opened, and only that one.
  form->FilesView->clearSelection();
  rows[0]->setSelected(true);
  RenameTo("first.jpg");
  EXPECT_EQ(Read(Desktop() + "/first.jpg"), contents[opened[0]]);
  EXPECT_EQ(ReadRaw(opened[0]), "<missing>");
  EXPECT_EQ(ReadRaw(opened[1]), contents[opened[1]]);
  EXPECT_TRUE(form->FilesView->Captions().contains("first.jpg"));
  EXPECT_TRUE(form->FilesView->Captions().contains(QStringLiteral("a\uFFFD.jpg")));
  // The row left still opens its own file.
  SelectRows({QStringLiteral("a\uFFFD.jpg")});
  OpenSelected();
  ASSERT_EQ(desktop.opened.size(), 1);
  EXPECT_EQ(QByteArray::fromPercentEncoding(desktop.opened[0].toEncoded().mid(7)), opened[1]);
}

}  // namespace

#include "LocalCommandsTest.moc"
