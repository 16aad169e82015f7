// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace telefilo {

// The application's title: the taskbar entry and the caption of the
// application's own message boxes.
inline const QString kApplicationTitle = QStringLiteral("Telefilo");

// The CMake project version, e.g. "0.1.0".
QString ProgramVersion();

// The project's homepage and contact address, as the build was configured.
QString ProgramHomepage();
QString ProgramContact();

// The day this program was built, as YYYY-MM-DD.
QString BuildDate();

// "Telefilo for Motorola® mobile phones 0.1.0  [2025-03-05]".
QString MainWindowCaption();

}  // namespace telefilo
