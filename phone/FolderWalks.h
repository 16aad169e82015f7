// SPDX-License-Identifier: GPL-3.0-or-later
// The folders of a download or upload batch: what lies under the selected
// folders, walked before the batch moves a byte, and the phone's way through
// them while it runs.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "Link.h"
#include "Transfers.h"

namespace telefilo {

// One step of a batch: a file to move, or a folder to make (row.IsFolder()),
// in the folder `folder` below the one the batch started in.
struct BatchItem {
  QStringList folder;    // {"Pictures", "2005"}; empty: the starting folder
  TransferRow row;       // the file or folder as its own folder lists it
  QByteArray localPath;  // an upload: its path in the file system's bytes
  // The name the user sees: "Pictures/2005/a.jpg"; the caption at the top.
  QString ShownName() const;
};

// Bounds of a walk: a phone that lists folders without end, or a local tree
// too big to send, stops the walk instead of the program.
inline constexpr int kMaxFolderDepth = 32;
inline constexpr qsizetype kMaxBatchItems = 100000;

// What a walk found, and what it could not walk.
struct BatchPlan {
  QList<BatchItem> items;
  QStringList notWalked;  // shown names of folders that could not be read, skipped
  bool cancelled = false;
  bool tooBig = false;      // over kMaxBatchItems: nothing is moved
  bool folderLost = false;  // the phone did not go back up while walking
};

// Lists the phone folders among `rows` (of the phone's current folder) with
// everything under them, depth first in listed order; the files among `rows`
// stay where they are in the order. Folders and files under them whose
// names cannot be saved safely are left out, with one message for them all. The phone ends in the
// folder it started in (unless the plan says folderLost). A Cancel ends the
// walk; the link must be connected.
BatchPlan WalkPhoneFolders(Link& link, TransferUser& user, const QList<TransferRow>& rows);

// Lists the local folders among `rows` (their paths in `localPaths`, or
// `sourceFolder` and the caption) with the files and sub-folders under
// them; `files` chooses the media files or every plain file. A folder that
// is a link back to one above it is not entered twice.
// A Cancel (`cancel`) ends the walk.
BatchPlan WalkLocalFolders(TransferUser& user, const QList<TransferRow>& rows,
                           const QString& sourceFolder, const QList<QByteArray>& localPaths,
                           FolderFiles files, const AbortFlag& cancel);

// The phone's way through the folders of a batch, from the folder it
// started in.
class RemoteTrail {
 public:
  enum class Move { Done, Refused, Lost };

  // `create`: folders missing on the phone are made on the way (an upload).
  RemoteTrail(Link& link, bool create) : link_(link), create_(create) {}

  // Takes the phone to `folder` (below the start). Refused: the phone would
  // not go into one of its folders (it said why), or the session ended;
  // Lost: it would not go back up, and its current folder is unknown.
  Move MoveTo(const QStringList& folder);
  // Back to the starting folder; false when the phone would not go up.
  bool Return();

 private:
  Link& link_;
  bool create_;
  QStringList here_;
};

}  // namespace telefilo
