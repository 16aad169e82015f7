// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTextStream>
#include <deque>

#include "LinkState.h"
#include "TransferUser.h"

namespace telefilo {

// telefilo-cli's way to the user: messages on standard error with the
// window's texts, questions answered from the command line, and, when
// standard error is a terminal, one progress line per file.
class CliUser : public TransferUser {
 public:
  CliUser(QTextStream& err, bool progressLine) : err_(err), progressLine_(progressLine) {}

  // Whether a name over the upload limit is sent shortened (else skipped).
  void SetTruncateLongNames(bool truncate) { truncateLongNames_ = truncate; }
  // Whether a file replaces one of its name (else it is skipped and reported).
  void SetOverwrite(bool overwrite) { overwrite_ = overwrite; }
  // The names the next upload will ask about, in order, with what it would send.
  void ExpectLongNames(std::deque<std::pair<QString, QString>> names) {
    longNames_ = std::move(names);
  }

  // The name the phone's next answers are about: their messages name it
  // (the phone's own codes name nothing). Empty: no name.
  void SetSubject(const QString& name) { subject_ = name; }
  // A delete of `names` is next: the core deletes them last first.
  void ExpectDeletes(const QStringList& names) {
    deleteNames_ = names;
    subject_ = names.value(names.size() - 1);
  }

  void ShowLinkMessage(const QString& text) override;
  // A stop signal (SIGINT, SIGTERM) is the command line's Cancel.
  void ProcessMessages() override;
  void SetLinkState(LinkState* state) { state_ = state; }

  void ShowCommandMessage(const QString& text) override;
  bool AskQuestion(TransferQuestion question, const QString& text) override;
  ReplaceAnswer AskReplace(const QString& name, bool onPhone, const QString& text) override;

  void BatchStarted(const QString&, int, qint64) override {}
  void BatchCounted(int, qint64) override {}
  void FileStarted(const QString& name, const QString& sizeText, qint64 size) override;
  void FileProgress(qint64 fileDone, qint64 batchDone, qint64 lineBytes) override;
  void FileFinished(FileOutcome outcome, qint64 batchDone) override;
  void BatchFinished(const TransferOutcome&) override { EndLine(); }

  void Disconnected() override {}
  void RemoteRowDeleted(int index) override { subject_ = deleteNames_.value(index - 1); }
  void RemoteListRefreshed(const QList<RemoteRow>&) override {}

 private:
  void Print(bool force);
  void EndLine();

  QTextStream& err_;
  LinkState* state_ = nullptr;
  bool progressLine_ = false;
  bool truncateLongNames_ = false;
  bool overwrite_ = false;
  std::deque<std::pair<QString, QString>> longNames_;
  QString subject_;
  QStringList deleteNames_;

  // The file on the progress line.
  QString fileName_;
  qint64 fileSize_ = 0;
  qint64 fileBytes_ = 0;
  bool lineOpen_ = false;
  QElapsedTimer fileClock_;
  qint64 lastPrintMs_ = -1;
};

}  // namespace telefilo
