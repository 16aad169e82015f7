// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "FolderListing.h"
#include "Link.h"
#include "TransferUser.h"

namespace telefilo {

// One selected row of the phone list (download, delete) or of the local file
// list (upload), as plain data.
struct TransferRow {
  QString caption;        // the file name
  QString sizeText;       // the size column's text
  int imageIndex = 0;     // phone rows: kFolderImage marks a folder
  QString modified = {};  // phone rows: the listing's time, which a download keeps

  bool IsFolder() const { return imageIndex == kFolderImage; }
  bool operator==(const TransferRow&) const = default;
};

// What became of a batch.
struct TransferOutcome {
  bool started = false;       // the checks passed (for a delete: and the user said Yes)
  int succeeded = 0;          // files the phone confirmed
  int failed = 0;             // files refused, unanswered, unsafe or unreadable
  int skipped = 0;            // files the user chose to leave out (a long name, a replace)
  bool cancelled = false;     // Cancel ended the batch
  bool disconnected = false;  // the batch ended the OBEX session
  // A batch with folders could not bring the phone back to the folder it
  // started in: the phone's current folder is unknown (a message said so).
  bool folderLost = false;
  // The rows that were not moved, in list order, for any reason but the
  // user's own No: refused, failed, cancelled, or not reached because the
  // batch ended early. For a download nothing was saved under their names.
  QStringList notDone;
  // An upload: the names the batch's files and folders took in the phone's
  // folder it started in (a long name as it was shortened).
  QStringList sentNames;

  // Every row moved: what telefilo-cli's exit status reports.
  bool AllSucceeded() const {
    return started && failed == 0 && skipped == 0 && !cancelled && !disconnected;
  }
};

// What the progress window names each batch by.
inline constexpr char kDownloadOperation[] = "Downloading file(s) from phone";
inline constexpr char kUploadOperation[] = "Uploading file(s) to phone";

// Copies the selected phone files `rows` (in list order) of the phone's
// current folder into `targetFolder` (no trailing separator; nothing: no
// local folder chosen). Runs the checks with their messages, the progress
// window, Cancel, and the pause after each file. A folder row brings
// everything under it into a local folder of its name (made when missing):
// the folders are walked first (BatchCounted), then every file gets the
// checks and questions of a file of its own; the phone ends in the folder
// the batch started in. The caller rebuilds its local file list afterwards.
TransferOutcome DownloadFiles(Link& link, TransferUser& user, const QList<TransferRow>& rows,
                              const std::optional<QString>& targetFolder);

// Sends the selected local files `rows` (in list order) of `sourceFolder`
// into the phone's current folder, asking before a name is shortened. After
// a batch that was neither cancelled nor disconnected the phone list is
// fetched anew (RemoteListRefreshed).
// `localPaths`, where given, holds each row's file path in the file
// system's bytes, which the caption may not carry whole (a name that is not
// valid UTF-8 shows with U+FFFD): the file is then opened by those bytes.
// `phoneNames`, where given, are the names in the phone's current folder: a
// file that would replace one of them is sent only if the user says so
// (the phone folders a folder upload goes into are listed for the same end).
// A folder row (IsFolder) sends the local folder: it is made on the phone
// (SETPATH with creation) and its files (`folderFiles`: the media files or
// every plain file) and sub-folders go into it; the phone ends in the folder
// the batch started in.
enum class FolderFiles { Media, All };
TransferOutcome UploadFiles(Link& link, TransferUser& user, const QList<TransferRow>& rows,
                            const QString& sourceFolder, const QList<QByteArray>& localPaths = {},
                            const std::optional<QStringList>& phoneNames = std::nullopt,
                            FolderFiles folderFiles = FolderFiles::Media);

// The question before a file replaces one of its name.
QString ReplaceQuestionText(const QString& name, bool onPhone);

// Deletes the selected phone files `rows` (in list order) after one
// question, from the last row to the first; stops at the first failure.
// Each deleted row is reported at once (RemoteRowDeleted); a run without a
// failure ends with the phone list fetched anew (RemoteListRefreshed).
TransferOutcome DeleteFiles(Link& link, TransferUser& user, const QList<TransferRow>& rows);

}  // namespace telefilo
