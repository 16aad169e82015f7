// SPDX-License-Identifier: GPL-3.0-or-later
#include "RemoteNavigation.h"

#include "Pacing.h"
#include "RemoteRequests.h"

namespace telefilo {

bool ChangeRemoteFolder(Link& link, const QString& name) {
  if (!link.state.IsConnected) return false;
  if (name == QLatin1String("..")) {
    BuildSetPathParent(link.state);
  } else if (name == QLatin1String("/")) {
    BuildSetPathRoot(link.state);
  } else {
    try {
      BuildSetPathChild(link.state, name);
    } catch (const NameHeaderError& error) {
      link.user().ShowLinkMessage(QString::fromStdString(error.what()));
      return false;
    }
  }
  return link.Transact();
}

QString PlaceUnknownMessage(const QString& what) {
  return QStringLiteral("%1; which folder the phone is in now is not known.").arg(what);
}

FolderMade MakeRemoteFolder(Link& link, const QString& name) {
  if (!link.state.IsConnected) return FolderMade::Refused;
  // A name that would lead elsewhere than into a new child is no folder name.
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
    link.user().ShowLinkMessage(
        QStringLiteral("\"%1\" is no folder name: a name must not be empty, \".\" or \"..\", "
                       "nor hold \"/\" or \"\\\". Choose another name.")
            .arg(name));
    return FolderMade::Refused;
  }
  // Both steps run to their end: a Cancel between them would leave the
  // phone inside the new folder.
  Link::UncancellableScope uncancellable(link);
  try {
    BuildSetPathCreateChild(link.state, name);
  } catch (const NameHeaderError& error) {
    link.user().ShowLinkMessage(QString::fromStdString(error.what()));
    return FolderMade::Refused;
  }
  if (!link.Transact()) {
    // Without the phone's own "no" it may have made the folder and gone in.
    if (!link.state.IsConnected || link.LastAnswerCode() >= 0xC0) return FolderMade::Refused;
    link.user().ShowLinkMessage(PlaceUnknownMessage(
        QStringLiteral("The phone did not say whether it made the folder \"%1\"").arg(name)));
    return FolderMade::PlaceUnknown;
  }
  Pacing::Pause(link.state.PhoneDelay);
  if (ChangeRemoteFolder(link, QStringLiteral(".."))) return FolderMade::Made;
  if (!link.state.IsConnected) return FolderMade::Refused;
  link.user().ShowLinkMessage(PlaceUnknownMessage(
      QStringLiteral("The phone made the folder \"%1\" but did not go back out of it").arg(name)));
  return FolderMade::PlaceUnknown;
}

QList<RemoteRow> RefreshRemoteList(Link& link, bool* ok) {
  BuildFolderListingGet(link.state);
  // The list exists while the program has a main window (or a command-line
  // run); without it there is nowhere to receive a listing.
  if (link.state.ListingLines) link.state.ListingLines->clear();
  bool done = link.Transact();
  if (!link.state.ListingLines) {
    if (ok) *ok = done;
    return {};
  }
  bool readable = true;
  QList<RemoteRow> rows = ParseFolderListing(*link.state.ListingLines, &readable);
  if (!readable && done) {
    // Never an empty folder that the phone did not report.
    link.user().ShowLinkMessage(
        QStringLiteral("The phone's folder listing could not be read: no entry in its %1 "
                       "bytes could be made out. Refresh to try again; if it keeps failing, "
                       "disconnect and connect again.")
            .arg(link.state.ListingLines->join(QString()).size()));
    done = false;
  }
  if (ok) *ok = done;
  return rows;
}

bool ChangeRemotePath(Link& link, const QString& path) {
  if (!ChangeRemoteFolder(link, QStringLiteral("/"))) return false;
  const QStringList steps = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& step : steps) {
    Pacing::Pause(link.state.PhoneDelay);
    if (!ChangeRemoteFolder(link, step)) return false;
  }
  return true;
}

}  // namespace telefilo
