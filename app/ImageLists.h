// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>

namespace telefilo {

// The image lists of the main window, 16 x 16 pictures of our own. Code
// relies on the indices (see each list's enum).

// Commands' images.
enum ToolBarImage {
  kImageDelete = 0,
  kImageUpload = 1,
  kImageDownload = 2,
  kImageRename = 3,
  kImageOpen = 4,
  kImageRefresh = 5,
  kImageRoot = 6,
  kImageParent = 7,
  kImageOpenPort = 8,
  kImageConnect = 9,
  kImageDisconnect = 10,
  kImageClose = 11,
  kImageNewFolder = 12,
};
const QList<QIcon>& ToolBarImageList();

// The local folder tree's images.
enum TreeImage {
  kTreeDisk = 0,
  kTreeFolder = 1,
  kTreeFolderOpen = 2,
  kTreeDesktop = 3,
  kTreeDocuments = 4,
};
const QList<QIcon>& TreeImageList();

// The phone list's images by file type; index 5 is the folder mark
// (kFolderImage of the phone library).
const QList<QIcon>& FileTypesImageList();

// The program's icon: a phone with radio waves.
QIcon ProgramIcon();

// The splash picture, 278 x 70, for a screen of the given pixel ratio.
QPixmap SplashPicture(qreal devicePixelRatio = 1.0);

}  // namespace telefilo
