// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window as the transfer code and the user meet it.
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "FormFixture.h"
#include "HostileNames.h"
#include "Pacing.h"

namespace {

using telefilo::TProgressForm;

// The form is built without the fixture, so it has no main window, abort flag or clock. It must be
// a top-most Tool window without a close button or system menu, and it stays hidden with Timer1
// stopped until shown.
TEST(ProgressLayout, ControlsTextsAndPlaces) {
  TProgressForm form;
  EXPECT_EQ(form.windowTitle(), "Transaction progress");
  EXPECT_EQ(form.size(), QSize(369, 298));
  EXPECT_TRUE(form.isHidden());
  const Qt::WindowFlags flags = form.windowFlags();
  EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
  EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);
  EXPECT_FALSE(form.Timer1->isActive());

  // A widget in this table is read either as a QLabel or as a QPushButton. Its text is compared as
  // a std::string, so a mismatch prints readably.
  struct Expected {
    QWidget* widget;
    QRect geometry;  // an empty size: the label sizes itself to its text
    const char* text;
  };
  const Expected labels[] = {
      {form.Label1, {8, 10, 0, 0}, "Operation in process:"},
      {form.st_Name, {114, 8, 247, 17}, ""},
      {form.Label3, {8, 32, 0, 0}, "File progress:"},
      {form.st_FileName, {80, 32, 278, 13}, ""},
      {form.Label4, {8, 72, 0, 0}, "Total progress:"},
      {form.Label5, {8, 122, 0, 0}, "File data sent/received:"},
      {form.StaticText1, {144, 120, 97, 17}, "0"},
      {form.Label6, {248, 122, 0, 0}, "/"},
      {form.StaticText2, {264, 120, 97, 17}, "0"},
      {form.Label7, {8, 146, 0, 0}, "Total data sent/received:"},
      {form.StaticText3, {144, 144, 97, 17}, "n/a"},
      {form.Label8, {248, 146, 0, 0}, "/"},
      {form.StaticText4, {264, 144, 97, 17}, "n/a"},
      {form.Label9, {8, 178, 0, 0}, "Average data I/O speed:"},
      {form.StaticText5, {144, 176, 97, 17}, "-"},
      {form.Label11, {8, 202, 0, 0}, "Elapsed / Estimated time:"},
      {form.StaticText6, {144, 200, 97, 17}, "-"},
      {form.Label10, {248, 202, 0, 0}, "/"},
      {form.StaticText7, {264, 200, 97, 17}, "-"},
      {form.Label2,
       {43, 234, 0, 0},
       "Press \"Cancel\" button if you want to abort current operation."},
      {form.Button1, {132, 256, 105, 25}, "Cancel"},
  };
  // The position is always checked, and the size only when one is given. A label that sizes itself
  // must be at least as wide as its text in its own font, so a larger system font cannot clip it.
  for (const Expected& e : labels) {
    SCOPED_TRACE(e.text);
    EXPECT_EQ(e.widget->pos(), e.geometry.topLeft());
    if (!e.geometry.size().isEmpty()) {
      EXPECT_EQ(e.widget->size(), e.geometry.size());
    }
    const auto* label = qobject_cast<QLabel*>(e.widget);
    // Button1 is the only widget in the table that is not a QLabel.
    const QString text = label ? label->text() : qobject_cast<QPushButton*>(e.widget)->text();
    EXPECT_EQ(text.toStdString(), e.text);
    if (label && e.geometry.size().isEmpty()) {
      EXPECT_GE(label->width(), label->fontMetrics().horizontalAdvance(label->text()));
    }
  }
  // Whatever face the system gives, the captions stay clear of their neighbours.
  EXPECT_LT(form.Label1->geometry().right(), form.st_Name->x());
  for (QLabel* caption : {form.Label5, form.Label7, form.Label9, form.Label11})
    EXPECT_LT(caption->geometry().right(), form.StaticText1->x()) << caption->text().toStdString();
  EXPECT_LE(form.Label2->geometry().right(), form.width());

  EXPECT_EQ(form.StaticText1->alignment(), Qt::AlignCenter);
  EXPECT_EQ(form.StaticText1->frameShape(), QFrame::Box);
  EXPECT_EQ(form.StaticText1->frameShadow(), QFrame::Plain);
  EXPECT_TRUE(form.st_FileName->alignment() & Qt::AlignRight);
  EXPECT_EQ(form.PB1->geometry(), QRect(8, 48, 353, 21));
  EXPECT_EQ(form.PB2->geometry(), QRect(8, 88, 353, 21));
  // This covers every QLabel on the form, captions included, not only the fields that show names.
  for (const QLabel* label : form.findChildren<QLabel*>())
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

TEST(ProgressNames, NamesShowAsTypedInEveryField) {
  TProgressForm form;
  form.show();
  for (const HostileName& hostile : HostileNames()) {
    SCOPED_TRACE(hostile.what);
    for (QLabel* field : {form.st_FileName, form.st_Name, form.StaticText1, form.StaticText2,
                          form.StaticText3, form.StaticText4}) {
      field->setText(hostile.name);
      // Read as markup the image name would load /dev/zero: check before drawing.
      ASSERT_EQ(field->textFormat(), Qt::PlainText);
      EXPECT_EQ(field->text(), hostile.name);
      // Shown as markup, "<b>x</b>.jpg" would take the room of a bold "x.jpg".
      EXPECT_GE(field->sizeHint().width(), field->fontMetrics().horizontalAdvance(hostile.name));
      // grab paints the field with the name in it; the test asks only for a non-null pixmap.
      EXPECT_FALSE(field->grab().isNull());
    }
  }
}

using ProgressWindow = FormFixture;

// Showing the form disables the main window but not the form or its Cancel button. It also starts
// Timer1 and centres the form's frame on the main window's frame. Hiding it undoes both the
// disabling and the timer.
TEST_F(ProgressWindow, ShowingDisablesMainWindowAndHidingEnablesIt) {
  form->show();
  EXPECT_FALSE(mainWindow->isEnabled());
  EXPECT_TRUE(form->isEnabled());
  EXPECT_TRUE(form->Button1->isEnabled());
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(form->frameGeometry().center(), mainWindow->frameGeometry().center());

  form->hide();
  EXPECT_TRUE(mainWindow->isEnabled());
  EXPECT_FALSE(form->Timer1->isActive());
}

// The form is destroyed while it is still visible, without the test calling hide. Destruction
// alone must re-enable the main window.
TEST_F(ProgressWindow, DestroyedWhileShownGivesTheMainWindowBack) {
  form->show();
  form.reset();
  EXPECT_TRUE(mainWindow->isEnabled());
}

// At 250000 of 1000000 bytes after 25 s the estimate is 1 min 15 sec. The form is then hidden, and
// it is shown again 60 s later. The new show resets the start time, the byte count and the speed,
// elapsed and estimate texts, but it keeps BatchTotalBytes and the batch field.
TEST_F(ProgressWindow, ShowingAgainRestartsTheTiming) {
  form->BatchTotalBytes = 1000000;
  form->show();
  form->LastPacketSended(250000);
  Advance(25000);
  // The tick is called directly, and the fake clock supplies the time that has passed.
  form->Timer1Timer();
  ASSERT_EQ(form->StaticText7->text(), "1 min 15 sec");
  form->hide();
  form->StaticText3->setText("250000");  // a batch field: the window leaves it alone

  Advance(60000);
  form->show();
  EXPECT_EQ(form->ProgressStartTime, now);
  EXPECT_EQ(form->BytesSinceShow, 0);
  EXPECT_EQ(form->BatchTotalBytes, 1000000);
  EXPECT_EQ(form->StaticText3->text(), "250000");
  EXPECT_EQ(form->StaticText5->text(), "-");
  EXPECT_EQ(form->StaticText6->text(), "-");
  EXPECT_EQ(form->StaticText7->text(), "-");

  // With no bytes since the new show the speed is 0.00 kB/s. A zero speed keeps the previous
  // estimate, which the show had reset to "-".
  Advance(2000);
  form->Timer1Timer();
  EXPECT_EQ(form->StaticText5->text(), "0.00 kB/s");
  EXPECT_EQ(form->StaticText6->text(), "0 min 2 sec");
  EXPECT_EQ(form->StaticText7->text(), "-");
}

// A second click leaves the flag raised rather than toggling it. Cancel only asks for an abort:
// the window stays up and the main window stays disabled.
TEST_F(ProgressWindow, CancelRaisesTheAbortFlagAndStaysOpen) {
  form->show();
  form->Button1->click();
  EXPECT_TRUE(bool(abortRequested));
  form->Button1->click();
  EXPECT_TRUE(bool(abortRequested));
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(mainWindow->isEnabled());
}

TEST_F(ProgressWindow, BatchEventsFillTheFieldsAtTheirMoments) {
  form->BatchStarted("Downloading file(s) from phone", 1500);
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(form->st_Name->text(), "Downloading file(s) from phone");
  EXPECT_EQ(form->StaticText3->text(), "0");
  EXPECT_EQ(form->StaticText4->text(), "1500");
  EXPECT_EQ(form->BatchTotalBytes, 1500);
  EXPECT_EQ(form->PB2->maximum(), 1500);
  EXPECT_EQ(form->PB2->value(), 0);

  form->FileStarted("a.jpg", "1000", 1000);
  EXPECT_EQ(form->st_FileName->text(), "a.jpg");
  EXPECT_EQ(form->StaticText1->text(), "0");
  EXPECT_EQ(form->StaticText2->text(), "1000");
  EXPECT_EQ(form->PB1->maximum(), 1000);

  // The second argument is added to BytesSinceShow, so 503 then 603 make 1106. The first argument
  // is the file position shown in StaticText1.
  form->FileProgress(500, 503);
  EXPECT_EQ(form->StaticText1->text(), "500");
  EXPECT_EQ(form->PB1->value(), 500);
  EXPECT_EQ(form->BytesSinceShow, 503);
  // More than the listed size: the counter goes on, the bar stays full.
  form->FileProgress(1100, 603);
  EXPECT_EQ(form->StaticText1->text(), "1100");
  EXPECT_EQ(form->PB1->value(), 1000);
  EXPECT_EQ(form->BytesSinceShow, 1106);

  // The finished file's 1000 bytes move PB2 and StaticText3 from 0 to 1000, and the file fields
  // and PB1 go back to 0.
  form->FileFinished(1000);
  EXPECT_EQ(form->StaticText1->text(), "0");
  EXPECT_EQ(form->StaticText2->text(), "0");
  EXPECT_EQ(form->PB1->value(), 0);
  EXPECT_EQ(form->PB2->value(), 1000);
  EXPECT_EQ(form->StaticText3->text(), "1000");

  // An upload leaves the batch fields as they were.
  form->BatchFinished(false);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->StaticText3->text(), "1000");
  EXPECT_EQ(form->StaticText4->text(), "1500");

  // After a download the window is hidden, and the batch total, both batch texts and PB2 are
  // cleared.
  form->show();
  form->BatchFinished(true);
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->StaticText3->text(), "0");
  EXPECT_EQ(form->StaticText4->text(), "0");
  EXPECT_EQ(form->BatchTotalBytes, 0);
  EXPECT_EQ(form->PB2->value(), 0);
}

// A QProgressBar range is an int. The cases agree with halving the maximum until it fits: 3 GiB is
// 3221225472, and once halved it is 1610612736. A 5 GB batch needs two halvings to reach
// 1250000000. A position is divided by the same factor as the maximum set before it, since 3<<29
// would fit as it is yet is halved. The maximum must therefore be set first. Negative positions
// give 0, and positions past the end give the maximum.
TEST(ProgressBars, ByteCountsBeyondTheRangeOfABarAreDividedDown) {
  TProgressForm form;
  const struct {
    qint64 maximum, position;
    int expectedMaximum, expectedValue;
  } cases[] = {
      {20000, 5000, 20000, 5000},
      {20000, 30000, 20000, 20000},  // past the end: full
      {20000, -1, 20000, 0},
      {3LL << 30, 3LL << 29, int(3LL << 29), int(3LL << 28)},  // a 3 GiB file, half done
      {0xFFFFFFFFLL, 0xFFFFFFFFLL, 0x7FFFFFFF, 0x7FFFFFFF},
      {5000000000LL, 2500000000LL, 1250000000, 625000000},  // a 5 GB batch, half done
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.maximum);
    TProgressForm::SetBarMaximum(form.PB1, c.maximum);
    TProgressForm::SetBarPosition(form.PB1, c.position);
    EXPECT_EQ(form.PB1->maximum(), c.expectedMaximum);
    EXPECT_EQ(form.PB1->value(), c.expectedValue);
  }
}

// Once show has zeroed the count, LastPacketSended leaves it at 4294967000, and FileProgress adds
// 2045 to make 4294969045. The bar maximum of 4500000000 halved once is 2250000000, still above
// the int range, so it is divided by 4.
TEST_F(ProgressWindow, FileAndBatchCountsGoPastFourGibibytes) {
  form->BatchTotalBytes = 5000000000;
  form->show();
  TProgressForm::SetBarMaximum(form->PB1, 4500000000);
  // 2^32 - 296 bytes of a 4.5 GB file are in, and reported.
  form->LastPacketSended(4294967000);

  form->FileProgress(4294969042, 2045);
  EXPECT_EQ(form->StaticText1->text(), "4294969042");
  EXPECT_EQ(form->BytesSinceShow, 4294969045);
  EXPECT_EQ(form->PB1->maximum(), 1125000000);  // divided by 4
  EXPECT_EQ(form->PB1->value(), 4294969042 / 4);

  // 4294969045 bytes in 500 s: 8589.94 kB/s, and 705030955 bytes left:
  // m = 705030955 / (8589.938 * 60000) = 1.3679, 0.3679 * 59 = 21.7.
  Advance(500000);
  // 500000 ms shows as 8 min 20 sec elapsed.
  form->Timer1Timer();
  EXPECT_EQ(form->StaticText5->text(), "8589.94 kB/s");
  EXPECT_EQ(form->StaticText7->text(), "1 min 22 sec");
  EXPECT_EQ(form->StaticText6->text(), "8 min 20 sec");
}

// A scale of 0.01 turns the one-second interval into 10 ms. The scale is saved first and restored
// at the end, so later tests see their usual pacing.
TEST_F(ProgressWindow, TimerTicksThroughTheEventLoopAtTheScaledInterval) {
  const double scale = telefilo::Pacing::Scale();
  telefilo::Pacing::SetScale(0.01);
  form->show();
  EXPECT_EQ(form->Timer1->interval(), 10);
  // A coarse timer may tick early, short of the whole second it shows.
  EXPECT_EQ(form->Timer1->timerType(), Qt::PreciseTimer);
  // The fake clock is moved on by 3 s before the loop runs, so the first real tick writes 3 s
  // whatever real time has passed.
  Advance(3000);

  QEventLoop loop;
  // With a queued connection, quit runs only after every direct receiver of that timeout has
  // finished. The texts are therefore read after the tick has done its work.
  QObject::connect(form->Timer1, &QTimer::timeout, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);  // a safety net only
  loop.exec();
  EXPECT_EQ(form->StaticText6->text(), "0 min 3 sec");
  telefilo::Pacing::SetScale(scale);
}

}  // namespace
