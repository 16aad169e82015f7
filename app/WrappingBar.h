// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QWidget>

class QAction;

namespace telefilo {

// A command bar that spans the window and wraps its entries onto further
// lines when the window is too narrow for one, instead of hiding them behind
// an extension button as a tool bar would. Each command shows its image
// followed by its caption; a separator starts a group. The bar cannot be
// moved, hidden or customised.
class WrappingBar : public QWidget {
  Q_OBJECT

 public:
  WrappingBar(const QString& caption, int lineHeight, QWidget* parent = nullptr);

  // Adds a separator that starts a new group.
  void addSeparator();
  // Adds a widget (a box with its caption) as an entry of its own.
  void addWidget(QWidget* widget);

  // The button, box or separator that shows `action`, or null.
  QWidget* widgetForAction(QAction* action) const { return widgets_.value(action); }
  // The number of lines the entries take at the bar's current width.
  int lineCount() const { return LayOut(width(), false); }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void actionEvent(QActionEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Places the entries for `width` (when `apply`); returns the lines used.
  int LayOut(int width, bool apply) const;
  QList<QWidget*> Entries() const;

  int lineHeight_;
  QHash<QAction*, QWidget*> widgets_;
};

}  // namespace telefilo
