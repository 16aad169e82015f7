// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "FolderListing.h"
#include "LinkUser.h"

namespace telefilo {

// What became of one file of a batch.
enum class FileOutcome {
  Done,     // the phone confirmed it (a download: it is on disk whole)
  Skipped,  // left out on purpose (the user's No, an unsafe or too long name)
  Failed,   // refused, unanswered, unreadable, cancelled
};

struct TransferOutcome;

// The answers to "replace the file of the same name?".
enum class ReplaceAnswer {
  Replace,     // this file replaces it
  Skip,        // this file is left out
  ReplaceAll,  // this one and every later one of the batch replace theirs
  SkipAll,     // this one and every later one are left out
  Cancel,      // the rest of the batch is left out
};

// The questions a transfer asks. The window words and decorates them; the
// command line answers them from its options.
enum class TransferQuestion {
  // An upload name over UploadNameLimit characters: Yes sends the proposed
  // shorter name, No skips the file. Error icon, Yes and No.
  TruncateLongName,
  // Deleting the selected phone files: Yes deletes. Question icon, Yes and No.
  DeleteFiles,
};

// How the download, upload and delete reach the person at the computer:
// everything the engine needs (LinkUser) plus command messages, questions,
// what a batch does as it happens, and what the phone list should show next.
// The main window maps the batch onto its progress window; telefilo-cli
// prints it; the tests record it. Every call comes from the thread the
// transfer runs on.
class TransferUser : public LinkUser {
 public:
  // A command-level message: owned by the application, caption "Telefilo",
  // error icon, OK ("Nothing selected.", "No connection with phone." ...).
  virtual void ShowCommandMessage(const QString& text) = 0;

  // A command-level question with Yes and No, caption "Telefilo"; true for
  // Yes. `text` is the whole text to show.
  virtual bool AskQuestion(TransferQuestion question, const QString& text) = 0;

  // A file of the batch would replace one of the same name: in the local
  // folder (a download) or in the phone's current folder (`onPhone`, an
  // upload). `text` is the whole question to show.
  virtual ReplaceAnswer AskReplace(const QString& name, bool onPhone, const QString& text) = 0;

  // --- A download or upload batch, as it happens. Sizes are 64-bit: a file
  // may pass 2 GiB and a batch 4 GiB.
  // The batch `operation` ("Downloading file(s) from phone" ...) of `files`
  // files with `bytes` in all (the listed sizes) begins.
  virtual void BatchStarted(const QString& operation, int files, qint64 bytes) = 0;
  // A batch with folders in it starts before it knows its size: once the
  // folders have been walked, it holds `files` files of `bytes` in all.
  // Comes before the first file.
  virtual void BatchCounted(int files, qint64 bytes) = 0;
  // The next file: `name` as listed, its size as the list shows it and in
  // bytes (0 when the text is no number).
  virtual void FileStarted(const QString& name, const QString& sizeText, qint64 size) = 0;
  // `fileDone` bytes of the current file have moved, `batchDone` of the
  // batch; `lineBytes` crossed the line since the last report (the speed).
  virtual void FileProgress(qint64 fileDone, qint64 batchDone, qint64 lineBytes) = 0;
  // The current file has ended; `batchDone` bytes of the batch are behind
  // it (the finished files' sizes).
  virtual void FileFinished(FileOutcome outcome, qint64 batchDone) = 0;
  // The batch has ended, with what it did.
  virtual void BatchFinished(const TransferOutcome& outcome) = 0;

  // --- The phone list.
  // The transfer ended the OBEX session (after a Cancel or a failed first
  // upload packet): the phone list is empty and the commands show the
  // disconnected state. The link is already disconnected when this runs.
  virtual void Disconnected() = 0;
  // The phone deleted the file of the `index`-th of the rows given to
  // DeleteFiles: that row leaves the phone list now.
  virtual void RemoteRowDeleted(int index) = 0;
  // The phone's current folder was listed anew after an upload or a delete:
  // the phone list shows these rows.
  virtual void RemoteListRefreshed(const QList<RemoteRow>& rows) = 0;
};

}  // namespace telefilo
