// SPDX-License-Identifier: GPL-3.0-or-later
// The message seam and the application's default error report.
#include <QApplication>
#include <stdexcept>

#include "BuildInfo.h"
#include "ErrorReport.h"
#include "WindowFixture.h"

namespace {

using telefilo::WithFullStop;

// The cases show the rule. A full stop is appended when the last character's code is greater than
// '.'. Nothing is appended when it is '.' or a smaller code, or when the text is empty. For
// example, '/' is the code just after '.', so "/dev/" gains one, and '-' is just before it, so
// "a-" stays.
TEST(FullStopTest, AddedWhenTheLastCharacterSortsAfterTheFullStop) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"Port busy", "Port busy."},   // a letter
      {"Done.", "Done."},            // the full stop itself
      {"Really?", "Really?."},       // '?' comes after '.'
      {"code 42", "code 42."},       // a digit
      {"/dev/", "/dev/."},           // '/' comes right after '.'
      {"Failed !!!", "Failed !!!"},  // '!' comes before '.'
      {"(busy)", "(busy)"},          // ')' comes before '.'
      {"a-", "a-"},                  // '-' comes right before '.'
      {"", ""},
  };
  // Streaming c.text names the failing case.
  for (const auto& c : cases)
    EXPECT_EQ(WithFullStop(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown)) << c.text;
}

class MessagesTest : public WindowTest {};

TEST_F(MessagesTest, LinkMessagesBelongToTheMainWindowWithoutCaption) {
  // A link message has no caption, is Critical with only Ok, and is owned by the main window.
  form->ShowLinkMessage(QStringLiteral("Less than 3 bytes in read buffer."));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Less than 3 bytes in read buffer."));
  EXPECT_EQ(boxes[0].caption, QString());
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // form is compared as a raw pointer through data().
  EXPECT_EQ(boxes[0].owner, form.data());
}

TEST_F(MessagesTest, CommandMessagesAndQuestionsBelongToTheApplication) {
  form->ShowCommandMessage(QStringLiteral("Nothing selected."));
  // answer is the button the recorded question box returns. Yes makes AskCommandQuestion true, and
  // No makes it false.
  answer = QMessageBox::Yes;
  EXPECT_TRUE(form->AskCommandQuestion(QStringLiteral("Delete?")));
  answer = QMessageBox::No;
  EXPECT_FALSE(form->AskCommandQuestion(QStringLiteral("Delete?")));
  // One message and two questions were recorded.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Telefilo"));
  EXPECT_EQ(boxes[0].owner, nullptr);
  EXPECT_EQ(boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  EXPECT_EQ(boxes[1].caption, QStringLiteral("Telefilo"));
  EXPECT_EQ(boxes[1].buttons, QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(boxes[1].owner, nullptr);
}

// An object whose event handler fails, as a command handler might.
class FailingObject : public QObject {
 public:
  // Every event the object receives throws, whatever its type.
  bool event(QEvent*) override { throw std::runtime_error("The port /dev/ttyACM0 is busy"); }
};

TEST_F(MessagesTest, ErrorEscapingAHandlerIsReportedAndTheProgramGoesOn) {
  FailingObject failing;
  QEvent event(QEvent::User);
  // sendEvent delivers at once, so the exception escapes during this call. The report shows it as
  // an ownerless "Telefilo" box, and the final 'y' gains a full stop.
  QCoreApplication::sendEvent(&failing, &event);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("The port /dev/ttyACM0 is busy."));
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Telefilo"));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(boxes[0].owner, nullptr);
  // And again: nothing was left broken.
  QCoreApplication::sendEvent(&failing, &event);
  EXPECT_EQ(boxes.size(), 2u);
}

TEST_F(MessagesTest, ErrorReportOfACommandKeepsItsOwnFullStop) {
  // The port list holds one entry, whose path ends in '.'. Opening it fails, and its message is
  // reported.
  form->_NotifyEvent(true, telefilo::ParsePortList(QStringLiteral("X=/nonexistent/port.\r\n")));
  form->btn_OpenPort->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Telefilo"));
  // The text equals WithFullStop of itself only when it already ends in '.' or a character before
  // it, so the report added no second stop.
  EXPECT_EQ(boxes[0].text, WithFullStop(boxes[0].text));
}

}  // namespace
