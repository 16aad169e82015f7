// SPDX-License-Identifier: GPL-3.0-or-later
// telefilo-cli get, put and rm: the window's download, upload and delete,
// run on the names of the command line.
#include <QDir>
#include <QFileInfo>

#include "CliContext.h"
#include "CliEscape.h"
#include "Pacing.h"
#include "RemoteNavigation.h"
#include "TransferRequests.h"
#include "Transfers.h"

namespace telefilo {

namespace {

// Moves to --folder when one was given.
bool EnterFolder(Link& link, const QString& folder) {
  if (folder.isEmpty()) return true;
  if (!ChangeRemotePath(link, folder)) return false;
  Pacing::Pause(link.state.PhoneDelay);
  return true;
}

// A NAME is one entry of the phone's folder: a path, an empty name or one
// longer than any name on a phone is a slip of the command line, said before
// anything is sent.
int CheckNames(const CliContext& context, const QString& command, const QStringList& names) {
  for (const QString& name : names) {
    if (name.isEmpty()) return context.Usage(QStringLiteral("%1: a NAME is empty.").arg(command));
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash >= 0) {
      const QString file = name.mid(slash + 1);
      QString folder = name.left(slash);
      if (!context.folder.isEmpty() && !folder.isEmpty()) {
        QString base = context.folder;
        while (base.size() > 1 && base.endsWith(QLatin1Char('/'))) base.chop(1);
        folder = base == QLatin1String("/") ? base + folder : base + QLatin1Char('/') + folder;
      }
      if (file.isEmpty() || folder.isEmpty()) {
        return context.Usage(QStringLiteral("%1: \"%2\" is no file's name; the phone's folder goes "
                                            "to --folder F, the names are the files' names alone.")
                                 .arg(command, name));
      }
      // The advice is a command to paste into a shell: each word quoted, and
      // a file name that starts with "-" after "--".
      const QString dashes = file.startsWith(QLatin1Char('-')) ? QStringLiteral("-- ") : QString();
      return context.Usage(QStringLiteral("%1: \"%2\" is a path; the phone's folder goes to "
                                          "--folder: write %1 --folder %3 %4%5 instead.")
                               .arg(command, name, ShellQuoted(folder), dashes, ShellQuoted(file)));
    }
    if (name.size() > kMaxNameUnits) {
      return context.Usage(
          QStringLiteral("%1: the name \"%2...\" is longer than the %3 characters of any name "
                         "on a phone.")
              .arg(command, name.left(40), QString::number(kMaxNameUnits)));
    }
  }
  return kCliOk;
}

// Get and rm work on files: a named folder ends the command before it starts.
bool OnlyFiles(CliUser& user, const QString& command, const QString& folder,
               const QList<TransferRow>& rows) {
  for (const TransferRow& row : rows) {
    if (row.IsFolder()) {
      const QString path = folder.isEmpty() ? row.caption : folder + QLatin1Char('/') + row.caption;
      user.ShowCommandMessage(
          QStringLiteral("%1: a folder; %2 works on files (the files in it: --folder %3).")
              .arg(row.caption, command, path));
      return false;
    }
  }
  return true;
}

// The phone's rows of the named entries, in the order of the names, as the
// window would have them selected: a name the folder does not list is still
// asked for, and the phone answers for it.
bool SelectRows(Link& link, const QStringList& names, QList<TransferRow>& selected) {
  bool ok = false;
  const QList<RemoteRow> listed = RefreshRemoteList(link, &ok);
  if (!ok) return false;
  for (const QString& name : names) {
    TransferRow row{name, QString(), 0};
    for (const RemoteRow& entry : listed) {
      if (entry.caption == name) {
        row = {entry.caption, entry.sizeText, entry.imageIndex, entry.modified};
        break;
      }
    }
    selected.append(row);
  }
  return true;
}

int StatusOf(const TransferOutcome& outcome) {
  return outcome.AllSucceeded() ? kCliOk : kCliPhoneFailed;
}

}  // namespace

int RunGet(const CliContext& context, const QStringList& names) {
  if (names.isEmpty()) return context.Usage(QStringLiteral("get needs at least one NAME."));
  if (const int status = CheckNames(context, QStringLiteral("get"), names); status != kCliOk)
    return status;
  const QFileInfo target(context.to);
  if (!target.isDir()) return context.Usage(QStringLiteral("%1 is no folder.").arg(context.to));
  const QString targetPath = QDir::cleanPath(target.absoluteFilePath());

  CliUser user(context.err, context.progressLine);
  user.SetOverwrite(context.overwrite);
  return context.WithPhone(user, [&](Link& link) -> int {
    QList<TransferRow> rows;
    user.SetSubject(context.folder);
    if (!EnterFolder(link, context.folder) || !SelectRows(link, names, rows))
      return kCliPhoneFailed;
    // With -r a folder row brings everything under it.
    if (!context.recursive && !OnlyFiles(user, QStringLiteral("get"), context.folder, rows))
      return kCliPhoneFailed;
    user.SetSubject(QString());
    const TransferOutcome outcome = DownloadFiles(link, user, rows, targetPath);
    if (const QString lost = link.TakeSessionLost(); !lost.isEmpty()) user.ShowLinkMessage(lost);
    // A file that did not arrive whole leaves nothing under its name.
    for (const QString& name : outcome.notDone) {
      user.ShowCommandMessage(QStringLiteral("Nothing was saved as ") +
                              QDir(targetPath).filePath(name) + QLatin1Char('.'));
    }
    return StatusOf(outcome);
  });
}

int RunPut(const CliContext& context, const QStringList& files) {
  if (files.isEmpty()) return context.Usage(QStringLiteral("put needs at least one FILE."));

  // The upload works on the rows of one local folder: files next to each
  // other on the command line that share a folder go together.
  struct Group {
    QString folder;
    QList<TransferRow> rows;
    QList<QByteArray> paths;
  };
  QList<Group> groups;
  std::deque<std::pair<QString, QString>> longNames;
  for (const QString& file : files) {
    // "Music/" and "." name a folder as well as "Music" does.
    const QFileInfo info(QDir::cleanPath(QFileInfo(file).absoluteFilePath()));
    const bool folder = info.isDir();
    if (folder && !context.recursive) {
      return context.Usage(
          QStringLiteral("put: %1 is a folder; put -r sends it with its files and sub-folders.")
              .arg(file));
    }
    if (folder && info.fileName().isEmpty()) {
      return context.Usage(
          QStringLiteral("put: %1 has no name to give a folder on the phone.").arg(file));
    }
    const QString folderPath = info.absolutePath();
    const TransferRow row =
        folder ? TransferRow{info.fileName(), QString(), kFolderImage}
               : TransferRow{info.fileName(),
                             info.isFile() ? QString::number(info.size()) : QString(), 0};
    if (groups.isEmpty() || groups.last().folder != folderPath) groups.append({folderPath, {}, {}});
    groups.last().rows.append(row);
    groups.last().paths.append(QFile::encodeName(info.absoluteFilePath()));
    if (!folder && row.caption.size() > UploadNameLimit)
      longNames.emplace_back(row.caption, ProposedUploadName(row.caption));
  }
  const FolderFiles folderFiles = context.allFiles ? FolderFiles::All : FolderFiles::Media;

  CliUser user(context.err, context.progressLine);
  user.SetTruncateLongNames(context.truncateLongNames);
  user.ExpectLongNames(std::move(longNames));
  user.SetOverwrite(context.overwrite);
  return context.WithPhone(user, [&](Link& link) -> int {
    user.SetSubject(context.folder);
    if (!EnterFolder(link, context.folder)) return kCliPhoneFailed;
    // What the folder holds, so that nothing there is replaced unasked.
    std::optional<QStringList> phoneNames;
    if (!context.overwrite) {
      bool listed = false;
      const QList<RemoteRow> listing = RefreshRemoteList(link, &listed);
      if (!listed) return kCliPhoneFailed;
      phoneNames.emplace();
      for (const RemoteRow& row : listing) phoneNames->append(row.caption);
    }
    user.SetSubject(QString());
    int result = kCliOk;
    for (qsizetype g = 0; g < groups.size(); ++g) {
      const Group& group = groups[g];
      const TransferOutcome outcome =
          UploadFiles(link, user, group.rows, group.folder, group.paths, phoneNames, folderFiles);
      // The next group must not replace what this one sent, under the
      // names the phone gave it.
      if (phoneNames) phoneNames->append(outcome.sentNames);
      if (const QString lost = link.TakeSessionLost(); !lost.isEmpty()) user.ShowLinkMessage(lost);
      QStringList notSent;
      for (const QString& name : outcome.notDone) notSent.append(QDir(group.folder).filePath(name));
      if (StatusOf(outcome) != kCliOk) result = kCliPhoneFailed;
      // A stop between two files ends the batch with the session still open.
      const bool ended = !link.state.IsConnected || outcome.cancelled;
      for (qsizetype later = g + 1; ended && later < groups.size(); ++later) {
        for (const TransferRow& row : groups[later].rows)
          notSent.append(QDir(groups[later].folder).filePath(row.caption));
      }
      for (const QString& path : notSent)
        user.ShowCommandMessage(QStringLiteral("Not sent: ") + path + QLatin1Char('.'));
      if (ended) return kCliPhoneFailed;
    }
    return result;
  });
}

int RunRm(const CliContext& context, const QStringList& names) {
  if (names.isEmpty()) return context.Usage(QStringLiteral("rm needs at least one NAME."));
  if (const int status = CheckNames(context, QStringLiteral("rm"), names); status != kCliOk)
    return status;

  CliUser user(context.err, false);
  return context.WithPhone(user, [&](Link& link) -> int {
    QList<TransferRow> rows;
    user.SetSubject(context.folder);
    if (!EnterFolder(link, context.folder) || !SelectRows(link, names, rows))
      return kCliPhoneFailed;
    if (!OnlyFiles(user, QStringLiteral("rm"), context.folder, rows)) return kCliPhoneFailed;
    user.ExpectDeletes(names);
    return StatusOf(DeleteFiles(link, user, rows));
  });
}

// A folder of the phone's folder, by a name of its own: a path or a name
// that means another folder is a slip of the command line.
int RunMkdir(const CliContext& context, const QStringList& names) {
  if (names.size() != 1) return context.Usage(QStringLiteral("mkdir takes one NAME."));
  const QString& name = names.first();
  if (name.isEmpty()) return context.Usage(QStringLiteral("mkdir: the NAME is empty."));
  if (name == QLatin1String(".") || name == QLatin1String("..")) {
    return context.Usage(QStringLiteral("mkdir: \"%1\" is no name for a new folder.").arg(name));
  }
  if (name.contains(QLatin1Char('/'))) {
    return context.Usage(QStringLiteral("mkdir: \"%1\" is a path; the phone's folder goes to "
                                        "--folder, the NAME is the new folder's name alone.")
                             .arg(name));
  }
  if (name.size() > kMaxNameUnits) {
    return context.Usage(
        QStringLiteral("mkdir: the name \"%1...\" is longer than the %2 characters of any name "
                       "on a phone.")
            .arg(name.left(40), QString::number(kMaxNameUnits)));
  }

  CliUser user(context.err, false);
  return context.WithPhone(user, [&](Link& link) -> int {
    user.SetSubject(context.folder);
    if (!EnterFolder(link, context.folder)) return kCliPhoneFailed;
    // Entering a folder that is there would look like making it: the
    // listing tells first. Phones' file systems mostly ignore case.
    bool listed = false;
    const QList<RemoteRow> listing = RefreshRemoteList(link, &listed);
    if (!listed) return kCliPhoneFailed;
    for (const RemoteRow& row : listing) {
      if (row.caption.compare(name, Qt::CaseInsensitive) == 0) {
        user.ShowCommandMessage(
            QStringLiteral("%1: the phone's folder already holds an entry of that name.")
                .arg(name));
        return kCliPhoneFailed;
      }
    }
    user.SetSubject(name);
    return MakeRemoteFolder(link, name) == FolderMade::Made ? kCliOk : kCliPhoneFailed;
  });
}

}  // namespace telefilo
