// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

namespace telefilo {

// The application's default error report: an error that a command handler
// does not catch ends that handler and is shown here, in a box captioned
// "Telefilo" with an error icon. The program goes on.

// Adds a full stop when the text's last character comes after "." in
// character order, as the report does.
QString WithFullStop(const QString& text);

// Where the report goes. The main window routes it through its message
// seam; without a sink a plain message box is shown.
using ErrorReportSink = std::function<void(const QString& text)>;
void SetErrorReportSink(ErrorReportSink sink);

// Shows `text` (full-stop rule applied) as the default error report.
void ShowDefaultErrorReport(const QString& text);

// Runs `handler` and shows whatever it throws as the default error report.
// Every command handler runs through here: an exception must never unwind
// through Qt's signal delivery.
void RunReportingErrors(const std::function<void()>& handler);

}  // namespace telefilo
