// SPDX-License-Identifier: GPL-3.0-or-later
// Names from the phone and the disk are text wherever the windows show them:
// the lists, the progress window, the message boxes and the tool tips.
#include <QTextDocument>

#include "ErrorReport.h"
#include "HostileNames.h"
#include "PlainText.h"
#include "RealBoxes.h"
#include "TransferFixture.h"
#include "TransferRequests.h"

namespace {

using telefilo::sim::Fault;

class NamesAsTextTest : public TransferWindowTest {};

TEST_F(NamesAsTextTest, DownloadShowsPhoneNamesAsTypedInTheListsTheProgressWindowAndItsMessages) {
  sim->SetMaxPacket(256);  // a few packets per file: time for the window to be looked at
  QList<std::pair<QString, qint64>> listed;
  QStringList names;       // every name the phone lists
  QStringList savedNames;  // those a local file may have; "</b>" holds a "/"
  QMap<QString, QByteArray> contents;
  for (const HostileName& hostile : HostileNames()) {
    listed.append({hostile.name, 700});
    names.append(hostile.name);
    if (hostile.name.contains(QLatin1Char('/'))) continue;
    savedNames.append(hostile.name);
    contents[hostile.name] = RandomBytes(700);
    ASSERT_NO_FATAL_FAILURE(WriteFile(hostile.name, contents[hostile.name]));
  }
  ASSERT_LT(savedNames.size(), names.size());
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The phone writes the control characters as character references.
  for (const Bytes& answer : ListingAnswers(listed))
    sim->AddFault(Fault::Raw(answer).On(telefilo::kOpGet));
  Click(form->btn_Refresh);
  ASSERT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  QStringList captions = form->LV->Captions();
  captions.sort();
  names.sort();
  ASSERT_EQ(captions, names);

  // Read as markup, the image name would load /dev/zero: never draw it so.
  ASSERT_EQ(progress->st_FileName->textFormat(), Qt::PlainText);
  struct Shown {
    QString text;
    Qt::TextFormat format;
    bool fullWidth;
  };
  QList<Shown> shown;
  sim->SetLinkPace(115200, std::chrono::milliseconds(50));  // time to look at each file
  WhileRunning watch([&] {
    const QLabel* label = progress->st_FileName;
    if (progress->isVisible() && !label->text().isEmpty() &&
        (shown.isEmpty() || shown.last().text != label->text())) {
      shown.append(
          {label->text(), label->textFormat(),
           label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(label->text())});
    }
    return false;
  });
  Select(form->LV, names);
  form->SetMessageBoxHandler({});
  BoxAnswerer user;
  Click(form->btn_DownloadFile);

  // The name that cannot be a local file is refused with a message that
  // quotes it as it is, and named again after the batch as not saved.
  ASSERT_EQ(user.seen.size(), names.size() - savedNames.size() + 1);
  for (const BoxAnswerer::Seen& box : user.seen) {
    EXPECT_EQ(box.format, Qt::PlainText);
    EXPECT_TRUE(box.text.contains(QStringLiteral("<b>x</b>.jpg"))) << box.text.toStdString();
  }
  EXPECT_TRUE(user.seen.front().text.contains(QStringLiteral("\"<b>x</b>.jpg\"")));
  QStringList shownNames;
  for (const Shown& s : shown) {
    SCOPED_TRACE(s.text.toStdString());
    EXPECT_EQ(s.format, Qt::PlainText);
    EXPECT_TRUE(s.fullWidth) << "drawn as markup";
    shownNames.append(s.text);
  }
  shownNames.sort();
  savedNames.sort();
  EXPECT_EQ(shownNames, savedNames);
  for (const QString& name : savedNames)
    EXPECT_EQ(LocalContent(name), contents[name]) << name.toStdString();
  ASSERT_TRUE(SettleLocal());
  QStringList localCaptions = form->FilesView->Captions();
  localCaptions.sort();
  EXPECT_EQ(localCaptions, savedNames);
}

TEST_F(NamesAsTextTest, MessageBoxesShowNamesAsTyped) {
  form->SetMessageBoxHandler({});
  BoxAnswerer user;
  for (const HostileName& hostile : HostileNames()) {
    SCOPED_TRACE(hostile.what);
    const QString& name = hostile.name;
    const QString longName = name + QString(40, QLatin1Char('-')) + QStringLiteral(".jpg");
    const QString question =
        telefilo::LongNameQuestionText(longName, telefilo::ProposedUploadName(longName));
    EXPECT_TRUE(question.startsWith(QStringLiteral("File \"") + longName + "\" name length"));
    EXPECT_TRUE(question.contains("--> \"" + telefilo::ProposedUploadName(longName) + "\"?"));
    user.seen.clear();

    user.SetButton(QMessageBox::Ok);
    form->ShowLinkMessage(name);
    form->ShowCommandMessage(name);
    telefilo::ShowDefaultErrorReport(name);  // through the window's seam
    user.SetButton(QMessageBox::Yes);
    EXPECT_TRUE(form->AskCommandQuestion(name));
    EXPECT_TRUE(form->AskQuestion(telefilo::TransferQuestion::TruncateLongName, question));

    const QStringList expected = {name, name, telefilo::WithFullStop(name), name, question};
    ASSERT_EQ(user.seen.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
      SCOPED_TRACE(i);
      // A box that read the image name as markup would load /dev/zero.
      ASSERT_EQ(user.seen[i].format, Qt::PlainText);
      EXPECT_EQ(user.seen[i].text, expected[i]);
      EXPECT_TRUE(user.seen[i].closedByClick);
    }
  }

  // The report's own box, for errors while no main window stands.
  telefilo::SetErrorReportSink({});
  user.SetButton(QMessageBox::Ok);
  for (const HostileName& hostile : HostileNames()) {
    SCOPED_TRACE(hostile.what);
    user.seen.clear();
    telefilo::ShowDefaultErrorReport(hostile.name);
    ASSERT_EQ(user.seen.size(), 1);
    ASSERT_EQ(user.seen[0].format, Qt::PlainText);
    EXPECT_EQ(user.seen[0].text, telefilo::WithFullStop(hostile.name));
  }
}

TEST(PlainToolTipTest, ToolTipsShowNamesAsTyped) {
  QList<QString> names = {QStringLiteral("Download"), QStringLiteral("a < b & c > d.jpg")};
  for (const HostileName& hostile : HostileNames()) names.append(hostile.name);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const QString tip = telefilo::PlainToolTip(name);
    // A tool tip is markup exactly when it looks like markup.
    QTextDocument shown;
    if (Qt::mightBeRichText(tip)) {
      shown.setHtml(tip);
    } else {
      shown.setPlainText(tip);
    }
    EXPECT_EQ(shown.toPlainText(), name);
    if (!Qt::mightBeRichText(name)) {
      EXPECT_EQ(tip, name) << "plain text stays as it is";
    }
  }
}

}  // namespace
