// SPDX-License-Identifier: GPL-3.0-or-later
#include "WrappingBar.h"

#include <QAction>
#include <QActionEvent>
#include <QFrame>
#include <QToolButton>
#include <QWidgetAction>

namespace telefilo {

namespace {
// Each line begins at x = kMargin, and an entry wraps once its right edge would pass width −
// kMargin.
constexpr int kMargin = 2;          // left and right of each line
constexpr int kSeparatorWidth = 8;  // a group's gap with its line
}  // namespace

WrappingBar::WrappingBar(const QString& caption, int lineHeight, QWidget* parent)
    : QWidget(parent), lineHeight_(lineHeight) {
  setWindowTitle(caption);
  setContextMenuPolicy(Qt::PreventContextMenu);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The background is filled with the button colour, so the bar reads as one strip behind its
  // entries.
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  setPalette(pal);
}

void WrappingBar::addSeparator() {
  auto* separator = new QAction(this);
  separator->setSeparator(true);
  addAction(separator);
}

void WrappingBar::addWidget(QWidget* widget) {
  auto* action = new QWidgetAction(this);
  action->setDefaultWidget(widget);
  addAction(action);
}

// Every added action gets exactly one widget in `widgets_`: a QWidgetAction gets its own widget, a
// separator gets a sunken line, and any other action gets a tool button. After an addition or a
// removal, the bar recomputes its height and places its entries again.
void WrappingBar::actionEvent(QActionEvent* event) {
  QAction* action = event->action();
  switch (event->type()) {
    case QEvent::ActionAdded: {
      QWidget* widget = nullptr;
      if (auto* widgetAction = qobject_cast<QWidgetAction*>(action)) {
        widget = widgetAction->defaultWidget();
        widget->setParent(this);
      } else if (action->isSeparator()) {
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        line->setFixedWidth(kSeparatorWidth);
        widget = line;
      } else {
        auto* button = new QToolButton(this);
        button->setDefaultAction(action);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setIconSize(QSize(16, 16));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        widget = button;
      }
      widgets_.insert(action, widget);
      widget->show();
      break;
    }
    case QEvent::ActionRemoved:
      if (QWidget* widget = widgets_.take(action)) {
        if (qobject_cast<QWidgetAction*>(action)) {
          // This widget came from the caller, so it is only hidden; widgets the bar created for
          // other actions are deleted instead.
          widget->hide();
        } else {
          widget->deleteLater();
        }
      }
      break;
    default:
      break;
  }
  // The number of lines may have changed, so the layout is told that the height for the current
  // width changed.
  updateGeometry();
  LayOut(width(), true);
}

QList<QWidget*> WrappingBar::Entries() const {
  QList<QWidget*> entries;
  // Follows the order of `actions()`, which is the order in which entries are placed; actions
  // without a widget are skipped.
  for (QAction* action : actions()) {
    if (QWidget* widget = widgets_.value(action)) entries.append(widget);
  }
  return entries;
}

// Walks the actions in order and keeps a pending separator until the next entry shows whether both
// fit on the current line. Only when `apply` is set are widgets moved; heightForWidth and
// lineCount use the same walk just to count lines.
int WrappingBar::LayOut(int width, bool apply) const {
  int lines = 1;
  int x = kMargin;
  bool lineEmpty = true;
  // A separator goes onto the line of the entry after it; a group that starts
  // a line needs none.
  QWidget* separator = nullptr;
  const auto place = [&](QWidget* widget, int w, int h) {
    if (!apply) return;
    const int top = (lines - 1) * lineHeight_ + (lineHeight_ - h) / 2;
    widget->setGeometry(x, top, w, h);
    widget->show();
  };
  for (QAction* action : actions()) {
    QWidget* widget = widgets_.value(action);
    if (!widget) continue;
    if (action->isSeparator()) {
      if (apply) widget->hide();
      // A separator before anything on the line is ignored, and a later separator replaces an
      // earlier one still pending.
      if (!lineEmpty) separator = widget;
      continue;
    }
    const QSize hint = widget->sizeHint();
    const int w = hint.width();
    const int gap = separator ? kSeparatorWidth : 0;
    // Example: width 200, x 150, gap 8 and w 50 give 208 > 198, so the entry opens a new line and
    // its separator is dropped.
    if (!lineEmpty && x + gap + w > width - kMargin) {
      ++lines;
      x = kMargin;
      lineEmpty = true;
      separator = nullptr;
    }
    if (separator) {
      place(separator, kSeparatorWidth, lineHeight_ - 6);
      x += kSeparatorWidth;
      separator = nullptr;
    }
    place(widget, w, qMin(hint.height(), lineHeight_));
    x += w;
    lineEmpty = false;
  }
  return lines;
}

int WrappingBar::heightForWidth(int width) const { return LayOut(width, false) * lineHeight_; }

QSize WrappingBar::sizeHint() const {
  int width = 2 * kMargin;
  // The width needed to fit every entry on one line, separator lines included.
  for (QWidget* widget : Entries()) width += widget->sizeHint().width();
  return {width, lineHeight_};
}

// Zero width lets the bar get as narrow as its parent makes it, since entries wrap instead of
// being cut off.
QSize WrappingBar::minimumSizeHint() const { return {0, lineHeight_}; }

void WrappingBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  LayOut(width(), true);
}

}  // namespace telefilo
