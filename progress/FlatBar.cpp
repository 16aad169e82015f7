// SPDX-License-Identifier: GPL-3.0-or-later
#include "FlatBar.h"

#include <QPainter>

namespace telefilo {

// Starts with the empty range 0 to 0, which paintEvent draws as a framed, unfilled bar until a
// caller sets a range.
FlatBar::FlatBar(QWidget* parent) : QProgressBar(parent) {
  setTextVisible(false);
  setRange(0, 0);
  setValue(0);
}

void FlatBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  painter.fillRect(rect(), palette().color(QPalette::Base));
  painter.setPen(palette().color(QPalette::Shadow));
  painter.drawRect(frame);

  // Computed in 64 bits so that maximum minus minimum cannot overflow int; an empty or reversed
  // range leaves only the frame.
  const qint64 span = static_cast<qint64>(maximum()) - minimum();
  if (span <= 0) return;
  const qint64 done = qBound<qint64>(0, static_cast<qint64>(value()) - minimum(), span);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  // The fill is proportional: an inner width of 351 with 50 of 100 done gives 175 pixels.
  const int width = static_cast<int>(inner.width() * done / span);
  painter.fillRect(QRect(inner.left(), inner.top(), width, inner.height()), QColor(128, 0, 0));
}

}  // namespace telefilo
