// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliUser.h"

#include "CliEscape.h"
#include "CliStopSignals.h"
#include "TransferRequests.h"

namespace telefilo {

namespace {
constexpr qint64 kPrintEveryMs = 200;

// The name and the shortened name a long-name question is about, read back
// from its text: a file found in a folder being sent was never on the line.
std::pair<QString, QString> LongNamesAsked(const QString& text) {
  const QString head = QStringLiteral("File \"");
  const QString headEnd = QStringLiteral("\" name length warning.\r\nMaximum length");
  const QString proposedStart = QStringLiteral("--> \"");
  const QString proposedEnd = QStringLiteral("\"?\r\nPress");
  const qsizetype nameEnd = text.indexOf(headEnd);
  const qsizetype from = text.lastIndexOf(proposedStart);
  const qsizetype to = text.lastIndexOf(proposedEnd);
  if (!text.startsWith(head) || nameEnd < head.size() || from < nameEnd || to < from) return {};
  return {text.mid(head.size(), nameEnd - head.size()),
          text.mid(from + proposedStart.size(), to - from - proposedStart.size())};
}
}  // namespace

// The core's messages quote names as they are: a name's control characters
// must not reach the terminal.
void CliUser::ShowLinkMessage(const QString& text) {
  EndLine();
  if (!subject_.isEmpty()) err_ << EscapeMessage(subject_) << ": ";
  err_ << EscapeMessage(text) << '\n';
  err_.flush();
}

void CliUser::ProcessMessages() {
  if (state_ && StopRequested()) state_->AbortRequested = true;
}

void CliUser::ShowCommandMessage(const QString& text) {
  EndLine();
  err_ << "telefilo-cli: " << EscapeMessage(text) << '\n';
  err_.flush();
}

bool CliUser::AskQuestion(TransferQuestion question, const QString& text) {
  // The command line itself is the confirmation of a delete.
  if (question == TransferQuestion::DeleteFiles) return true;
  // The names of the line come in their order; the files of a folder come
  // between them.
  const bool named = !longNames_.empty() && LongNameQuestionText(longNames_.front().first,
                                                                 longNames_.front().second) == text;
  const auto [name, proposed] = named ? longNames_.front() : LongNamesAsked(text);
  if (named) longNames_.pop_front();
  if (truncateLongNames_) return true;
  EndLine();
  err_ << "telefilo-cli: "
       << EscapeMessage(QStringLiteral("%1: skipped, the phone takes names of up to 36 characters "
                                       "(--truncate-long-names sends it as %2)")
                            .arg(name, proposed))
       << '\n';
  err_.flush();
  return false;
}

ReplaceAnswer CliUser::AskReplace(const QString& name, bool onPhone, const QString&) {
  if (overwrite_) return ReplaceAnswer::Replace;
  EndLine();
  err_ << "telefilo-cli: "
       << EscapeMessage(onPhone ? QStringLiteral("%1: skipped, the phone's folder already holds "
                                                 "a file of that name (--overwrite replaces it)")
                                      .arg(name)
                                : QStringLiteral("%1: skipped, the local folder already holds a "
                                                 "file of that name (--overwrite replaces it)")
                                      .arg(name))
       << '\n';
  err_.flush();
  return ReplaceAnswer::Skip;
}

void CliUser::FileStarted(const QString& name, const QString&, qint64 size) {
  EndLine();
  fileName_ = name;
  subject_ = name;
  fileSize_ = size;
  fileBytes_ = 0;
  fileClock_.start();
  lastPrintMs_ = -1;
  lineOpen_ = progressLine_;
}

void CliUser::FileProgress(qint64 fileDone, qint64, qint64) {
  fileBytes_ = fileDone;
  Print(false);
}

void CliUser::FileFinished(FileOutcome, qint64) {
  Print(true);
  EndLine();
  // What follows is about no file.
  subject_.clear();
}

void CliUser::Print(bool force) {
  if (!lineOpen_) return;
  const qint64 ms = fileClock_.elapsed();
  if (!force && lastPrintMs_ >= 0 && ms - lastPrintMs_ < kPrintEveryMs) return;
  lastPrintMs_ = ms;
  const double speed = ms > 0 ? fileBytes_ / (ms / 1000.0) / 1000.0 : 0.0;
  err_ << '\r' << EscapeMessage(fileName_) << "  " << fileBytes_ << " / " << fileSize_ << " bytes  "
       << QString::number(speed, 'f', 1) << " kB/s\x1b[K";
  err_.flush();
}

void CliUser::EndLine() {
  if (!lineOpen_) return;
  if (lastPrintMs_ >= 0) err_ << '\n';
  err_.flush();
  lineOpen_ = false;
}

}  // namespace telefilo
