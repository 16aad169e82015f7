// telefilo-cli get, put and rm: the window's download, upload and delete,
// run on the names of the command line.
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>

#include "CliContext.h"
#include "Pacing.h"
#include "RemoteNavigation.h"
#include "TransferRequests.h"
#include "Transfers.h"

namespace telefilo {

namespace {

QCommandLineOption FolderOption() {
  return QCommandLineOption(QStringLiteral("folder"),
                            QStringLiteral("the phone's folder, walked from its root"),
                            QStringLiteral("F"));
}

// Moves to --folder when one was given.
bool EnterFolder(Link& link, const QString& folder) {
  if (folder.isEmpty()) return true;
  if (!ChangeRemotePath(link, folder)) return false;
  Pacing::Pause(link.state.PhoneDelay);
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
        row = {entry.caption, entry.sizeText, entry.imageIndex};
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

int RunGet(const CliContext& context, const QStringList& args) {
  QCommandLineParser parser;
  const QCommandLineOption folder = FolderOption();
  const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("where the files go"),
                              QStringLiteral("DIR"), QStringLiteral("."));
  parser.addOption(folder);
  parser.addOption(to);
  parser.addPositionalArgument(QStringLiteral("names"), QStringLiteral("the files to fetch"));
  int status = kCliOk;
  if (!context.Parse(parser, QStringLiteral("get"), args, status)) return status;
  const QStringList names = parser.positionalArguments();
  if (names.isEmpty()) return context.Usage(QStringLiteral("get needs at least one NAME."));
  const QFileInfo target(parser.value(to));
  if (!target.isDir()) {
    return context.Usage(QStringLiteral("%1 is no folder.").arg(parser.value(to)));
  }
  const QString targetPath = QDir::cleanPath(target.absoluteFilePath());

  CliUser user(context.err, context.progressLine);
  return context.WithPhone(user, [&](Link& link) -> int {
    QList<TransferRow> rows;
    if (!EnterFolder(link, parser.value(folder)) || !SelectRows(link, names, rows))
      return kCliPhoneFailed;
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

int RunPut(const CliContext& context, const QStringList& args) {
  QCommandLineParser parser;
  const QCommandLineOption folder = FolderOption();
  const QCommandLineOption truncate(QStringLiteral("truncate-long-names"),
                                    QStringLiteral("shorten names over 36 characters"));
  parser.addOption(folder);
  parser.addOption(truncate);
  parser.addPositionalArgument(QStringLiteral("files"), QStringLiteral("the files to send"));
  int status = kCliOk;
  if (!context.Parse(parser, QStringLiteral("put"), args, status)) return status;
  const QStringList files = parser.positionalArguments();
  if (files.isEmpty()) return context.Usage(QStringLiteral("put needs at least one FILE."));

  // The upload works on the rows of one local folder: files next to each
  // other on the command line that share a folder go together.
  struct Group {
    QString folder;
    QList<TransferRow> rows;
  };
  QList<Group> groups;
  std::deque<std::pair<QString, QString>> longNames;
  for (const QString& file : files) {
    const QFileInfo info(file);
    const QString folderPath = QDir::cleanPath(info.absolutePath());
    const TransferRow row{info.fileName(), info.isFile() ? QString::number(info.size()) : QString(),
                          0};
    if (groups.isEmpty() || groups.last().folder != folderPath) groups.append({folderPath, {}});
    groups.last().rows.append(row);
    if (row.caption.size() > UploadNameLimit)
      longNames.emplace_back(row.caption, ProposedUploadName(row.caption));
  }

  CliUser user(context.err, context.progressLine);
  user.SetTruncateLongNames(parser.isSet(truncate));
  user.ExpectLongNames(std::move(longNames));
  return context.WithPhone(user, [&](Link& link) -> int {
    if (!EnterFolder(link, parser.value(folder))) return kCliPhoneFailed;
    int result = kCliOk;
    for (qsizetype g = 0; g < groups.size(); ++g) {
      const Group& group = groups[g];
      const TransferOutcome outcome = UploadFiles(link, user, group.rows, group.folder);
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

int RunRm(const CliContext& context, const QStringList& args) {
  QCommandLineParser parser;
  const QCommandLineOption folder = FolderOption();
  parser.addOption(folder);
  parser.addPositionalArgument(QStringLiteral("names"), QStringLiteral("the files to delete"));
  int status = kCliOk;
  if (!context.Parse(parser, QStringLiteral("rm"), args, status)) return status;
  const QStringList names = parser.positionalArguments();
  if (names.isEmpty()) return context.Usage(QStringLiteral("rm needs at least one NAME."));

  CliUser user(context.err, false);
  return context.WithPhone(user, [&](Link& link) -> int {
    QList<TransferRow> rows;
    if (!EnterFolder(link, parser.value(folder)) || !SelectRows(link, names, rows))
      return kCliPhoneFailed;
    return StatusOf(DeleteFiles(link, user, rows));
  });
}

}  // namespace telefilo
