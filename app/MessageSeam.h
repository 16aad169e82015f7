// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

class QWidget;

namespace telefilo {

// One message box the program wants to show. Command-level texts are owned by
// the application (owner null, caption "Telefilo"); link-level texts by the
// main window (empty caption).
struct MessageBoxRequest {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::Critical;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  QWidget* owner = nullptr;
  // Buttons that read otherwise than their standard text.
  QList<QPair<QMessageBox::StandardButton, QString>> buttonTexts = {};
};

// Shows a request and returns the button the user chose. Tests install one
// that records the request and answers without a modal loop.
using MessageBoxHandler = std::function<QMessageBox::StandardButton(const MessageBoxRequest&)>;

}  // namespace telefilo
