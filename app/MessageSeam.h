// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>
#include <optional>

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

// A line of text the program asks for, in a box of its own.
struct TextRequest {
  QString label;
  QString caption;
};

// Shows a text request and returns the text typed, or nothing for Cancel.
// Tests install one that answers at once.
using TextInputHandler = std::function<std::optional<QString>(const TextRequest&)>;

}  // namespace telefilo
