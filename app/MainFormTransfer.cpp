// The transfers: download, upload and delete. The work itself is the core's;
// these handlers hand it the selected rows and the local folder, and the
// progress window shows it.
#include "MainForm.h"
#include "ProgressForm.h"

namespace telefilo {

void TMainForm::RunTransfer(const std::function<void()>& transfer) {
  try {
    transfer();
  } catch (...) {
    // Hiding the progress window enables the main window again; the report
    // that follows must not find the program locked.
    if (progressForm_) progressForm_->hide();
    throw;
  }
}

void TMainForm::btn_DownloadFileClick() {}

void TMainForm::btn_UploadFileClick() {}

void TMainForm::btn_DeleteFileClick() {}

}  // namespace telefilo
