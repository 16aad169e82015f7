// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProgressBar>

namespace telefilo {

// A flat progress bar filled in maroon. An empty range shows an empty bar
// instead of Qt's busy animation: an empty file or batch is not "busy".
class FlatBar : public QProgressBar {
 public:
  explicit FlatBar(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace telefilo
