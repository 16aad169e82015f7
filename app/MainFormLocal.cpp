// The local pane's commands. The local folder browser arrives with its own
// change; until then its commands exist with their states and do nothing.
#include "MainForm.h"

namespace telefilo {

void TMainForm::btn_OpenFileClick() {}

void TMainForm::btn_RefreshLocalClick() {}

void TMainForm::btn_RenameFileClick() {}

void TMainForm::BuildLocalRoots() {}

}  // namespace telefilo
