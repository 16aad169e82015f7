// SPDX-License-Identifier: GPL-3.0-or-later
// The message seam and the link's way to the user.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QInputDialog>

#include "BuildInfo.h"
#include "MainForm.h"
#include "ProgressForm.h"

namespace telefilo {

QMessageBox::StandardButton TMainForm::MessageBox(const MessageBoxRequest& request) {
  if (messageHandler_) return messageHandler_(request);
  QMessageBox box(request.icon, request.caption, QString(), request.buttons, request.owner);
  // Texts carry file names from the phone and the disk: never markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(request.text);
  for (const auto& [button, text] : request.buttonTexts) {
    if (QAbstractButton* shown = box.button(button)) shown->setText(text);
  }
  // The progress window stays on top of every other window while it is
  // shown; a box that did not would open hidden behind it.
  if (ProgressShown()) box.setWindowFlag(Qt::WindowStaysOnTopHint);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TMainForm::ShowCommandMessage(const QString& text) {
  MessageBox({text, kApplicationTitle, QMessageBox::Critical, QMessageBox::Ok, nullptr});
}

bool TMainForm::AskCommandQuestion(const QString& text) {
  return MessageBox({text, kApplicationTitle, QMessageBox::Question,
                     QMessageBox::Yes | QMessageBox::No, nullptr}) == QMessageBox::Yes;
}

std::optional<QString> TMainForm::AskText(const TextRequest& request) {
  if (textHandler_) return textHandler_(request);
  QInputDialog box(this);
  box.setWindowTitle(request.caption);
  box.setLabelText(request.label);
  box.setInputMode(QInputDialog::TextInput);
  if (box.exec() != QDialog::Accepted) return std::nullopt;
  return box.textValue();
}

void TMainForm::ShowLinkMessage(const QString& text) {
  // While the progress window is shown it stays on top of the disabled main
  // window. A box the main window owned would open under it, where it sits,
  // and while that box waits for its answer nothing else takes a click: the
  // program would look stuck. The progress window owns the box then, so the
  // window system puts the box on top of it.
  QWidget* owner = ProgressShown() ? static_cast<QWidget*>(progressForm_.data()) : this;
  MessageBox({text, QString(), QMessageBox::Critical, QMessageBox::Ok, owner});
}

bool TMainForm::ProgressShown() const { return progressForm_ && progressForm_->isVisible(); }

// Cancel is a flag the phone thread reads itself: nothing to pump.
void TMainForm::ProcessMessages() {}

void TMainForm::SetProgressForm(TProgressForm* form) {
  progressForm_ = form;
  if (!form) return;
  form->setMainWindow(this);
  form->setAbortFlag(&link_.state.AbortRequested);
}

}  // namespace telefilo
