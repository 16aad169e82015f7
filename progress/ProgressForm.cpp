// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressForm.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include <algorithm>
#include <limits>

#include "FlatBar.h"
#include "Pacing.h"
#include "ProgressTiming.h"

namespace telefilo {

namespace {

// The window's fixed layout was drawn for an 11-pixel "MS Sans Serif". Most
// systems substitute a wider face, so narrow it until the longest captions fit
// the room the layout leaves them.
QFont LayoutFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(11);
  struct Room {
    const char* text;
    int width;
  };
  const Room rooms[] = {
      {"Operation in process:", 114 - 8 - 2},
      {"Total data sent/received:", 144 - 8 - 2},
      {"Elapsed / Estimated time:", 144 - 8 - 2},
      {"Press \"Cancel\" button if you want to abort current operation.", 369 - 43 - 2},
  };
  for (int stretch = QFont::Unstretched; stretch > QFont::ExtraCondensed; stretch -= 5) {
    font.setStretch(stretch);
    const QFontMetrics metrics(font);
    bool fits = true;
    for (const Room& room : rooms)
      fits = fits && metrics.horizontalAdvance(QString::fromLatin1(room.text)) <= room.width;
    if (fits) break;
  }
  return font;
}

// A label that never reads its text as markup: "<img src=...>" in a phone's
// file name would otherwise load that file.
QLabel* MakePlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QLabel* MakeLabel(QWidget* parent, int left, int top, const QString& text) {
  auto* label = MakePlainLabel(text, parent);
  label->move(left, top);
  label->adjustSize();
  return label;
}

// A fixed-size, centred text with a flat one-pixel frame.
QLabel* MakeStaticText(QWidget* parent, int left, int top, int width, int height,
                       const QString& text, Qt::Alignment alignment = Qt::AlignCenter) {
  auto* label = MakePlainLabel(text, parent);
  label->setGeometry(left, top, width, height);
  label->setFrameStyle(QFrame::Box | QFrame::Plain);
  label->setLineWidth(1);
  label->setAlignment(alignment);
  return label;
}

QProgressBar* MakeBar(QWidget* parent, int left, int top) {
  auto* bar = new FlatBar(parent);
  bar->setGeometry(left, top, 353, 21);
  return bar;
}

}  // namespace

TProgressForm::TProgressForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint) {
  setWindowTitle(QStringLiteral("Transaction progress"));
  setFixedSize(369, 298);

  setFont(LayoutFont());

  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
  setAutoFillBackground(true);

  Label1 = MakeLabel(this, 8, 10, QStringLiteral("Operation in process:"));
  st_Name = MakeStaticText(this, 114, 8, 247, 17, QString(), Qt::AlignLeft | Qt::AlignVCenter);

  Label3 = MakeLabel(this, 8, 32, QStringLiteral("File progress:"));
  st_FileName = MakePlainLabel(QString(), this);
  st_FileName->setGeometry(80, 32, 278, 13);
  st_FileName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  PB1 = MakeBar(this, 8, 48);

  Label4 = MakeLabel(this, 8, 72, QStringLiteral("Total progress:"));
  PB2 = MakeBar(this, 8, 88);

  Label5 = MakeLabel(this, 8, 122, QStringLiteral("File data sent/received:"));
  StaticText1 = MakeStaticText(this, 144, 120, 97, 17, QStringLiteral("0"));
  Label6 = MakeLabel(this, 248, 122, QStringLiteral("/"));
  StaticText2 = MakeStaticText(this, 264, 120, 97, 17, QStringLiteral("0"));

  Label7 = MakeLabel(this, 8, 146, QStringLiteral("Total data sent/received:"));
  StaticText3 = MakeStaticText(this, 144, 144, 97, 17, QStringLiteral("n/a"));
  Label8 = MakeLabel(this, 248, 146, QStringLiteral("/"));
  StaticText4 = MakeStaticText(this, 264, 144, 97, 17, QStringLiteral("n/a"));

  Label9 = MakeLabel(this, 8, 178, QStringLiteral("Average data I/O speed:"));
  StaticText5 = MakeStaticText(this, 144, 176, 97, 17, timing::kNoFigure);

  Label11 = MakeLabel(this, 8, 202, QStringLiteral("Elapsed / Estimated time:"));
  StaticText6 = MakeStaticText(this, 144, 200, 97, 17, timing::kNoFigure);
  Label10 = MakeLabel(this, 248, 202, QStringLiteral("/"));
  StaticText7 = MakeStaticText(this, 264, 200, 97, 17, timing::kNoFigure);

  Label2 = MakeLabel(this, 43, 234,
                     QStringLiteral("Press \"Cancel\" button if you want to abort current operation."));

  Button1 = new QPushButton(QStringLiteral("Cancel"), this);
  Button1->setGeometry(132, 256, 105, 25);
  // Flat, but with a visible one-pixel edge so it still reads as a button.
  Button1->setStyleSheet(QStringLiteral(
      "QPushButton { border: 1px solid palette(shadow); background: palette(button); }"
      "QPushButton:pressed { background: palette(mid); }"
      "QPushButton:focus { border: 1px solid palette(highlight); }"));
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  Timer1 = new QTimer(this);
  // A coarse timer may fire up to 5% early: a tick just short of the first
  // whole second shows "-" as the speed, and the elapsed seconds may repeat.
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(Pacing::Scaled(1000));
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

TProgressForm::~TProgressForm() {
  // Going away while shown must not leave the main window disabled.
  if (isVisible() && mainWindow_) mainWindow_->setEnabled(true);
}

void TProgressForm::setMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }

void TProgressForm::setClock(ClockFn clock) { clock_ = std::move(clock); }

QDateTime TProgressForm::Now() const {
  return clock_ ? clock_() : QDateTime::currentDateTime();
}

void TProgressForm::LastPacketSended(qint64 count) { BytesSinceShow += count; }

namespace {
const char* const kByteShift = "byteShift";
}  // namespace

void TProgressForm::SetBarMaximum(QProgressBar* bar, qint64 maximum) {
  maximum = std::max<qint64>(0, maximum);
  int shift = 0;
  while ((maximum >> shift) > std::numeric_limits<int>::max()) ++shift;
  bar->setProperty(kByteShift, shift);
  bar->setMaximum(static_cast<int>(maximum >> shift));
}

void TProgressForm::SetBarPosition(QProgressBar* bar, qint64 position) {
  const int shift = bar->property(kByteShift).toInt();
  // QProgressBar ignores a position outside its range; keep the bar at its end.
  const qint64 shown = std::max<qint64>(0, position) >> shift;
  bar->setValue(static_cast<int>(std::min<qint64>(shown, bar->maximum())));
}

void TProgressForm::FormShow() {
  if (mainWindow_) mainWindow_->setEnabled(false);
  ProgressStartTime = Now();
  BytesSinceShow = 0;
  Timer1->setInterval(Pacing::Scaled(1000));
  Timer1->start();
  StaticText5->setText(timing::kNoFigure);
  StaticText6->setText(timing::kNoFigure);
  StaticText7->setText(timing::kNoFigure);
}

void TProgressForm::FormHide() {
  if (mainWindow_) mainWindow_->setEnabled(true);
  Timer1->stop();
}

void TProgressForm::Button1Click() {
  if (abortFlag_) *abortFlag_ = true;
}

void TProgressForm::Timer1Timer() {
  const qint64 elapsedMs = ProgressStartTime.isValid() ? ProgressStartTime.msecsTo(Now()) : 0;
  const qint64 absMs = elapsedMs < 0 ? -elapsedMs : elapsedMs;

  const timing::AverageSpeed speed = timing::SpeedOf(BytesSinceShow, absMs / 1000);
  StaticText5->setText(speed.text);

  // Without a speed the last estimate stays up.
  if (speed.text != timing::kNoFigure && speed.value != 0.0f)
    StaticText7->setText(timing::EstimateOf(BatchTotalBytes, BytesSinceShow, speed.value));

  StaticText6->setText(timing::ElapsedOf(absMs));
}

void TProgressForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // the window system re-showing it is not a new batch
  if (mainWindow_) {
    QRect frame = frameGeometry();
    frame.moveCenter(mainWindow_->frameGeometry().center());
    move(frame.topLeft());
  }
  FormShow();
}

void TProgressForm::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous()) return;  // minimised along with the desktop, still running
  FormHide();
}

void TProgressForm::closeEvent(QCloseEvent* event) {
  // The user cannot close it (e.g. with the window manager's keys); only the
  // transfer code hides it.
  if (event->spontaneous())
    event->ignore();
  else
    QWidget::closeEvent(event);
}

}  // namespace telefilo
