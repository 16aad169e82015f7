// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>

// Answers the real message boxes the program shows, the way a user would:
// a mouse click on one of the box's buttons. What the box looked like when
// it appeared is kept. A box that does not close on the click (a disabled
// box ignores it) is closed after a bound, so a test fails instead of hanging.
// Install it before the box opens: it watches from the box's own loop.
class BoxAnswerer : public QObject {
 public:
  struct Seen {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QPointer<QWidget> parent;
    QPointer<QWindow> transientParent;  // the window the window system keeps it above
    bool enabled = false;
    bool onTop = false;
    bool closedByClick = false;
    // Filled by `inspect` when given: the state of the program at that moment.
    QString note;
  };

  explicit BoxAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok) : button_(button) {
    poll_.setInterval(1);
    connect(&poll_, &QTimer::timeout, this, [this] { Poll(); });
    poll_.start();
  }

  void SetButton(QMessageBox::StandardButton button) { button_ = button; }
  void SetInspect(std::function<QString()> inspect) { inspect_ = std::move(inspect); }

  QList<Seen> seen;

 private:
  void Poll() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    if (box != current_) {
      current_ = box;
      Seen entry;
      entry.text = box->text();
      entry.format = box->textFormat();
      entry.parent = box->parentWidget();
      entry.transientParent =
          box->windowHandle() ? box->windowHandle()->transientParent() : nullptr;
      entry.enabled = box->isEnabled();
      entry.onTop = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
      if (inspect_) entry.note = inspect_();
      seen.append(entry);
      since_.start();
      QAbstractButton* target = box->button(button_);
      if (target) QTest::mouseClick(target, Qt::LeftButton);
      if (!box->isVisible()) seen.last().closedByClick = true;
      return;
    }
    // Still open: the click did not reach it.
    if (since_.elapsed() > 500) box->done(button_);
  }

  QMessageBox::StandardButton button_;
  std::function<QString()> inspect_;
  QTimer poll_;
  QPointer<QMessageBox> current_;
  QElapsedTimer since_;
};
