// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <cstdint>

#include "FolderListing.h"
#include "LinkUser.h"

namespace telefilo {

// The texts of the progress window that a transfer writes, by the window's
// own control names.
enum class ProgressText {
  st_Name,      // what the batch does
  st_FileName,  // the file being moved
  StaticText1,  // bytes of the current file moved so far
  StaticText2,  // size of the current file
  StaticText3,  // bytes of the batch in files already finished
  StaticText4,  // the batch total
};

// The progress window's two bars: PB1 for the current file, PB2 for the batch.
enum class ProgressBar { PB1, PB2 };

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
// the progress window's fields and what the phone list should show next.
// The main window implements it with its message boxes, its progress window
// and its lists; telefilo-cli with standard error; the tests with a recorder.
class TransferUser : public LinkUser {
 public:
  // A command-level message: owned by the application, caption "Telefilo",
  // error icon, OK ("Nothing selected.", "No connection with phone." ...).
  virtual void ShowCommandMessage(const QString& text) = 0;

  // A command-level question with Yes and No, caption "Telefilo"; true for
  // Yes. `text` is the whole text to show.
  virtual bool AskQuestion(TransferQuestion question, const QString& text) = 0;

  // --- The progress window.
  // Shows it (the main window is disabled while it is shown) / hides it.
  virtual void ShowProgress() = 0;
  virtual void HideProgress() = 0;
  virtual void SetProgressText(ProgressText field, const QString& text) = 0;
  // A bar's range is 0..maximum. Values are 64-bit because a file may be
  // larger than 2 GiB; the window scales or clamps them for its bars.
  virtual void SetProgressMaximum(ProgressBar bar, qint64 maximum) = 0;
  virtual void SetProgressPosition(ProgressBar bar, qint64 position) = 0;
  // The progress counter BatchTotalBytes of the window; 64-bit, as a batch
  // may pass 4 GiB.
  virtual void SetBatchTotalBytes(qint64 total) = 0;
  // Adds `count` to the window's BytesSinceShow (the speed figure).
  virtual void LastPacketSended(qint64 count) = 0;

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
