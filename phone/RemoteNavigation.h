// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>

#include "FolderListing.h"
#include "Link.h"

namespace telefilo {

// Moves the phone's current folder: ".." to the parent, "/" to the root,
// anything else into the child of that name. Does nothing when not
// connected. False when the phone refused or the name cannot be sent (a
// message says which).
bool ChangeRemoteFolder(Link& link, const QString& name);

// Makes the folder `name` in the phone's current folder: SETPATH into it
// with creation, then back to the parent. A folder of that name that is
// already there is entered and left. Anything but Made comes with a
// message: the name cannot be sent or the phone refused (Refused), or the
// phone may be inside the folder (PlaceUnknown: it did not answer the
// SETPATH, or did not go back).
enum class FolderMade { Made, Refused, PlaceUnknown };
FolderMade MakeRemoteFolder(Link& link, const QString& name);

// The message for a phone whose current folder is no longer known after
// `what` went wrong ("The phone did not go back ..."); the window then
// lists the phone's root.
QString PlaceUnknownMessage(const QString& what);

// Fetches the listing of the phone's current folder and returns its rows.
// Whatever arrived is parsed, also when the transaction failed; `ok`, when
// given, tells whether it succeeded.
QList<RemoteRow> RefreshRemoteList(Link& link, bool* ok = nullptr);

// Walks `path` ("Pictures/2005", "/" for the root) from the root by SETPATH
// steps. False at the first step the phone refused.
bool ChangeRemotePath(Link& link, const QString& path);

}  // namespace telefilo
