// SPDX-License-Identifier: GPL-3.0-or-later
#include "ErrorReport.h"

#include <QMessageBox>

#include <exception>

#include "BuildInfo.h"

namespace telefilo {

namespace {
ErrorReportSink& Sink() {
  static ErrorReportSink sink;
  return sink;
}
}  // namespace

QString WithFullStop(const QString& text) {
  // This compares by UTF-16 code unit. A text ending in a letter, a digit, '/' or '?' gets a full
  // stop, so "really?" becomes "really?.". A text ending in '.', '!', ')' or a space is left as it
  // is.
  if (!text.isEmpty() && text.back() > QLatin1Char('.')) return text + QLatin1Char('.');
  return text;
}

void SetErrorReportSink(ErrorReportSink sink) { Sink() = std::move(sink); }

void ShowDefaultErrorReport(const QString& text) {
  const QString shown = WithFullStop(text);
  // With a sink set, no box is shown here, and the sink alone gets the text with its full stop.
  if (Sink()) {
    Sink()(shown);
    return;
  }
  QMessageBox box(QMessageBox::Critical, kApplicationTitle, QString(), QMessageBox::Ok);
  // An error's text may quote a file name: never markup.
  box.setTextFormat(Qt::PlainText);
  box.setText(shown);
  box.exec();
}

void RunReportingErrors(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    // what() is read as UTF-8. A thrown value of any other type gets a fixed text.
    ShowDefaultErrorReport(QString::fromUtf8(error.what()));
  } catch (...) {
    ShowDefaultErrorReport(QStringLiteral("An unknown error occurred"));
  }
}

}  // namespace telefilo
