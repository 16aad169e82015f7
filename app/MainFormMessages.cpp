// The message seam and the link's way to the user.
#include <QCoreApplication>

#include "BuildInfo.h"
#include "MainForm.h"
#include "ProgressForm.h"

namespace telefilo {

QMessageBox::StandardButton TMainForm::MessageBox(const MessageBoxRequest& request) {
  if (messageHandler_) return messageHandler_(request);
  QMessageBox box(request.icon, request.caption, request.text, request.buttons, request.owner);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TMainForm::ShowCommandMessage(const QString& text) {
  MessageBox({text, kApplicationTitle, QMessageBox::Critical, QMessageBox::Ok, nullptr});
}

bool TMainForm::AskCommandQuestion(const QString& text) {
  return MessageBox({text, kApplicationTitle, QMessageBox::Question,
                     QMessageBox::Yes | QMessageBox::No, nullptr}) == QMessageBox::Yes;
}

void TMainForm::ShowLinkMessage(const QString& text) {
  MessageBox({text, QString(), QMessageBox::Critical, QMessageBox::Ok, this});
}

void TMainForm::ProcessMessages() { QCoreApplication::processEvents(); }

void TMainForm::FileDataReceived(int dataBytes, int packetLength) {
  if (progressForm_) progressForm_->AddFileBytes(dataBytes, packetLength);
}

void TMainForm::SetProgressForm(TProgressForm* form) {
  progressForm_ = form;
  if (!form) return;
  form->setMainWindow(this);
  form->setAbortFlag(&link_.state.AbortRequested);
}

}  // namespace telefilo
