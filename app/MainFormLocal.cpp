// The local pane's commands and the transfers. The local folder browser, the
// download, the upload and the delete arrive with their own changes; until
// then their commands exist with their states and do nothing.
#include "MainForm.h"

namespace telefilo {

void TMainForm::btn_DownloadFileClick() {}

void TMainForm::btn_DeleteFileClick() {}

void TMainForm::btn_UploadFileClick() {}

void TMainForm::btn_OpenFileClick() {}

void TMainForm::btn_RefreshLocalClick() {}

void TMainForm::btn_RenameFileClick() {}

void TMainForm::BuildLocalRoots() {}

}  // namespace telefilo
