// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoWindow.h"

#include "DemoPhone.h"
#include "MainForm.h"

namespace telefilo::demo {

// Hands the form the roots of the phone's port map and the phone's upload folder, both inside its
// temporary folder.
void PrepareDemoWindow(TMainForm& form, const DemoPhone& phone) {
  form.SetPortMapRoots(phone.PortMap().Roots());
  form.SetDocumentsFolder(phone.UploadFolder());
}

}  // namespace telefilo::demo
