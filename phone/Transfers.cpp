// SPDX-License-Identifier: GPL-3.0-or-later
#include "Transfers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <limits>

#include "DownloadTarget.h"
#include "FolderWalks.h"
#include "Pacing.h"
#include "RemoteNavigation.h"
#include "Session.h"
#include "TransferRequests.h"

namespace telefilo {

namespace {

constexpr int kPauseAfterFileMs = 100;
// The Length header carries 32 bits.
constexpr qint64 kLargestUpload = std::numeric_limits<uint32_t>::max();

// A batch leaves no Cancel behind for the next command, also when an error
// (a port that went away) escapes it after Cancel was pressed; such an error
// leaves no PUT pending either.
class BatchFlags {
 public:
  explicit BatchFlags(LinkState& state) : state_(state), errors_(std::uncaught_exceptions()) {}
  ~BatchFlags() {
    state_.AbortRequested = false;
    if (std::uncaught_exceptions() > errors_) state_.UploadPending = false;
  }
  BatchFlags(const BatchFlags&) = delete;
  BatchFlags& operator=(const BatchFlags&) = delete;

 private:
  LinkState& state_;
  int errors_;
};

// Keeps the link's per-file transfer state sane when an error escapes.
class FileScope {
 public:
  explicit FileScope(LinkState& state) : state_(state) {}
  ~FileScope() {
    state_.ReceivingToFile = false;
    state_.TransferFile.close();
  }
  FileScope(const FileScope&) = delete;
  FileScope& operator=(const FileScope&) = delete;

 private:
  LinkState& state_;
};

// The files of a batch's items and their sizes as a signed 64-bit sum; a
// size text that is no number adds 0.
struct BatchSize {
  int files = 0;
  qint64 bytes = 0;
};
BatchSize SizeOf(const QList<BatchItem>& items) {
  int files = 0;
  quint64 total = 0;  // wraps instead of overflowing on absurd listed sizes
  for (const BatchItem& item : items) {
    if (item.row.IsFolder()) continue;
    ++files;
    total += static_cast<quint64>(SizeTextValue(item.row.sizeText));
  }
  return {files, static_cast<qint64>(total)};
}

bool HasFolders(const QList<TransferRow>& rows) {
  return std::any_of(rows.begin(), rows.end(),
                     [](const TransferRow& row) { return row.IsFolder(); });
}

// The folders of a batch that failed: nothing more goes into or out of them.
class BlockedFolders {
 public:
  void Block(const QStringList& folder) { blocked_.append(folder); }
  bool Blocks(const QStringList& folder) const {
    return std::any_of(blocked_.begin(), blocked_.end(),
                       [&](const QStringList& bad) { return folder.mid(0, bad.size()) == bad; });
  }

 private:
  QList<QStringList> blocked_;
};

// A download or upload batch for its lifetime: the command counts as running,
// the user hears of its start and of its end whatever happens (an error
// that escapes still ends it, so the main window is given back), and no
// Cancel is left behind.
class BatchScope {
 public:
  BatchScope(Link& link, TransferUser& user, int files, qint64 bytes, const QString& operation,
             const TransferOutcome& outcome)
      : busy_(link), flags_(link.state), user_(user), outcome_(outcome) {
    link.state.AbortRequested = false;
    user.BatchStarted(operation, files, bytes);
    user.ProcessMessages();
  }
  ~BatchScope() { Finish(); }
  BatchScope(const BatchScope&) = delete;
  BatchScope& operator=(const BatchScope&) = delete;

  void Finish() {
    if (finished_) return;
    finished_ = true;
    user_.BatchFinished(outcome_);
  }

 private:
  Link::BusyScope busy_;
  BatchFlags flags_;
  TransferUser& user_;
  const TransferOutcome& outcome_;
  bool finished_ = false;
};

// The checks every transfer command begins with, in their order; false once
// one has failed and said so.
bool SelectionAndConnectionChecked(TransferUser& user, const QList<TransferRow>& rows,
                                   const LinkState& state) {
  if (rows.isEmpty()) {
    user.ShowCommandMessage(QStringLiteral("Nothing selected."));
    return false;
  }
  if (!state.IsConnected) {
    user.ShowCommandMessage(QStringLiteral("No connection with phone."));
    return false;
  }
  return true;
}

// Skipped: left out for a reason of its own (an unsafe or unwritable name);
// Declined: left out by the user's word.
enum class FileResult { Succeeded, Failed, Skipped, Declined };

// What the user said for the rest of the batch about files that would
// replace others.
enum class ReplaceMode { Ask, ReplaceAll, SkipAll };

// A batch's way with files that would replace others: the user's answer
// for all of them, a Cancel, and (an upload) the names the phone's folder
// holds.
struct Replacing {
  ReplaceMode mode = ReplaceMode::Ask;
  bool cancel = false;
  std::optional<QStringList> phoneNames;
};

// Whether a file that would replace one of its name goes; Cancel also ends
// the batch (`cancel`).
bool MayReplace(TransferUser& user, ReplaceMode& mode, const QString& name, bool onPhone,
                bool& cancel) {
  if (mode == ReplaceMode::ReplaceAll) return true;
  if (mode == ReplaceMode::SkipAll) return false;
  switch (user.AskReplace(name, onPhone, ReplaceQuestionText(name, onPhone))) {
    case ReplaceAnswer::Replace:
      return true;
    case ReplaceAnswer::ReplaceAll:
      mode = ReplaceMode::ReplaceAll;
      return true;
    case ReplaceAnswer::SkipAll:
      mode = ReplaceMode::SkipAll;
      return false;
    case ReplaceAnswer::Cancel:
      cancel = true;
      return false;
    case ReplaceAnswer::Skip:
      break;
  }
  return false;
}

// After each file: the batch has its size behind it.
void FinishFile(TransferUser& user, qint64& batchDone, qint64 fileSize, FileResult result) {
  batchDone += fileSize;
  user.FileFinished(result == FileResult::Succeeded ? FileOutcome::Done
                    : result == FileResult::Failed  ? FileOutcome::Failed
                                                    : FileOutcome::Skipped,
                    batchDone);
}

// The link's messages go to the user as they are; the file data it writes
// is counted into the download's progress.
class DownloadProgress : public LinkUser {
 public:
  DownloadProgress(TransferUser& user, qint64 batchDone) : user_(user), batchDone_(batchDone) {}
  void ShowLinkMessage(const QString& text) override { user_.ShowLinkMessage(text); }
  void ProcessMessages() override { user_.ProcessMessages(); }
  void FileDataReceived(int dataBytes, int packetLength) override {
    fileDone_ += dataBytes;
    user_.FileProgress(fileDone_, batchDone_ + fileDone_, packetLength);
  }

 private:
  TransferUser& user_;
  qint64 batchDone_;
  qint64 fileDone_ = 0;
};

void EndSession(Link& link, TransferUser& user, TransferOutcome& outcome) {
  // A session the link already ended has had its DISCONNECT.
  if (!link.SessionLost()) ObexDisconnect(link);
  outcome.disconnected = true;
  user.Disconnected();
}

QString NameTooLongMessage(const QString& name) {
  return QStringLiteral(
             "The name \"%1...\" is longer than the %2 characters a phone accepts; the file "
             "was skipped. Give it a shorter name and try again.")
      .arg(name.left(40), QString::number(kMaxNameUnits));
}

// Reads up to `count` bytes into `to`; fewer only at the end of the file or
// on an error.
qint64 ReadFully(QFile& file, uint8_t* to, qint64 count) {
  qint64 done = 0;
  while (done < count) {
    const qint64 got = file.read(reinterpret_cast<char*>(to) + done, count - done);
    if (got <= 0) break;
    done += got;
  }
  return done;
}

// --- Download.

// `shown`: the file's name as the user sees it, with the folders it is in.
FileResult DownloadOne(Link& link, TransferUser& user, const TransferRow& row, const QString& shown,
                       const QString& folder, qint64& batchDone, TransferOutcome& outcome,
                       Replacing& replacing) {
  LinkState& state = link.state;
  // A name from the phone must never lead outside the chosen folder.
  if (!IsSafeLocalName(row.caption)) {
    user.ShowLinkMessage(
        QStringLiteral("The phone lists a file named \"%1\", which cannot be saved safely as a "
                       "file of its own here; it was skipped.")
            .arg(shown));
    return FileResult::Skipped;
  }
  if (row.caption.size() > kMaxNameUnits) {
    user.ShowLinkMessage(NameTooLongMessage(row.caption));
    return FileResult::Skipped;
  }
  if (QFile::encodeName(row.caption).size() > kLongestLocalName) {
    user.ShowLinkMessage(
        QStringLiteral("The name \"%1...\" is longer than the %2 bytes the computer's file "
                       "system can hold; the file was skipped. Rename it on the phone and try "
                       "again.")
            .arg(row.caption.left(40), QString::number(kLongestLocalName)));
    return FileResult::Skipped;
  }
  // A file of that name in the folder is replaced only with the user's word.
  const QFileInfo existing(QDir(folder).filePath(row.caption));
  const bool replaces = existing.exists() || existing.isSymLink();
  if (replaces && !MayReplace(user, replacing.mode, shown, false, replacing.cancel)) {
    return FileResult::Declined;
  }
  BuildGetFileRequest(state, row.caption);

  DownloadTarget target(folder, row.caption);
  FileScope scope(state);
  QString reason;
  if (!target.Create(state.TransferFile, reason)) {
    user.ShowLinkMessage(
        QStringLiteral("Could not create the file %1: %2. The file was skipped; choose a folder "
                       "you may write to.")
            .arg(target.TargetPath(), reason));
    return FileResult::Skipped;
  }

  const qint64 fileMaximum = SizeTextValue(row.sizeText);
  user.FileStarted(shown, row.sizeText, fileMaximum);
  user.ProcessMessages();

  state.ReceivingToFile = true;
  bool ok = false;
  {
    DownloadProgress progress(user, batchDone);
    Link::UserScope counted(link, progress);
    ok = link.Transact();
  }
  if (!ok && state.AbortRequested) outcome.cancelled = true;
  if ((!ok && state.AbortRequested) || link.SessionLost()) EndSession(link, user, outcome);
  state.ReceivingToFile = false;
  state.AbortRequested = false;

  // The file counts only once the phone has said it is complete, every
  // byte it announced has come, and the data is on disk.
  bool whole = ok && link.LastAnswerCode() == kRespSuccess;
  if (!link.FileWriteError().isEmpty()) {
    user.ShowLinkMessage(QStringLiteral("Could not write to the file %1: %2. The transfer was "
                                        "stopped; free some space or choose another folder.")
                             .arg(target.TargetPath(), link.FileWriteError()));
    whole = false;
  } else if (whole && link.AnnouncedLength() && *link.AnnouncedLength() != link.ReceivedBytes()) {
    user.ShowLinkMessage(
        QStringLiteral("The phone announced %1 as %2 bytes but sent %3; the file was not "
                       "saved. Try again.")
            .arg(shown, QString::number(*link.AnnouncedLength()),
                 QString::number(link.ReceivedBytes())));
    whole = false;
  }
  // The file keeps the time the phone lists for it, set once its last byte
  // is written. A time that cannot be set leaves today's: the file itself is
  // whole either way, and Seal reports a write that failed.
  if (whole && state.TransferFile.flush()) {
    if (const std::optional<QDateTime> time = ListingTime(row.modified))
      state.TransferFile.setFileTime(*time, QFileDevice::FileModificationTime);
  }
  if (whole && !target.Seal(state.TransferFile, reason)) {
    user.ShowLinkMessage(QStringLiteral("Could not write to the file %1: %2. The file was not "
                                        "saved; free some space or choose another folder.")
                             .arg(target.TargetPath(), reason));
    whole = false;
  }

  FileResult result = FileResult::Failed;
  if (whole) {
    // A file of the name that appeared while this one came is no more
    // replaced unasked than one that was there before.
    if (target.Commit(reason, replaces)) {
      result = FileResult::Succeeded;
    } else {
      user.ShowLinkMessage(QStringLiteral("Could not put the downloaded file in place as %1: %2.")
                               .arg(target.TargetPath(), reason));
    }
  } else {
    state.TransferFile.close();
    target.Discard();
  }

  FinishFile(user, batchDone, fileMaximum, result);
  Pacing::Pause(kPauseAfterFileMs);
  return result;
}

// --- Upload.

// Ends the PUT in progress on the phone, so that it keeps no part of a file.
void AbortPut(Link& link, TransferUser& user, TransferOutcome& outcome) {
  link.state.UploadPending = false;
  if (!link.AbortOperation()) EndSession(link, user, outcome);
}

QString ChangedWhileReadMessage(const QString& path, qint64 size) {
  return QStringLiteral(
             "The file %1 changed while it was being sent (it had %2 bytes); its "
             "upload was stopped. Send it again once nothing writes to it.")
      .arg(path, QString::number(size));
}

// Opens the plain file at `path` (in the file system's bytes) into `file`
// for reading; why it cannot, or an empty text. Only a plain file: opening
// a pipe or a device could wait for ever.
QString OpenPlainFile(const QByteArray& path, QFile& file) {
  struct stat st {};
  if (::stat(path.constData(), &st) != 0) {
    return errno == ENOENT ? QStringLiteral("it does not exist")
                           : QString::fromLocal8Bit(std::strerror(errno));
  }
  if (!S_ISREG(st.st_mode)) return QStringLiteral("it is not a plain file");
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  // What was opened may have changed since the look.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return QStringLiteral("it is not a plain file");
  }
  if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return file.errorString();
  }
  return QString();
}

// `shown`: the file's name as the user sees it, with the folders it is in.
FileResult UploadOne(Link& link, TransferUser& user, const TransferRow& row, const QString& shown,
                     const QString& sourceFolder, const QByteArray& localPath, qint64& batchDone,
                     TransferOutcome& outcome, Replacing& replacing) {
  LinkState& state = link.state;
  QString sendName = row.caption;
  if (row.caption.size() > UploadNameLimit) {
    const QString proposed = ProposedUploadName(row.caption);
    if (!user.AskQuestion(TransferQuestion::TruncateLongName,
                          LongNameQuestionText(row.caption, proposed))) {
      return FileResult::Skipped;
    }
    sendName = proposed;
  }
  if (sendName.isEmpty() || sendName.size() > kMaxNameUnits) {
    user.ShowLinkMessage(
        sendName.isEmpty() ? QStringLiteral("A file without a name cannot be sent; it was skipped.")
                           : NameTooLongMessage(sendName));
    return FileResult::Failed;
  }
  // ".", ".." or a name with a separator would put the file somewhere else.
  if (!IsSendableLocalName(sendName)) {
    user.ShowLinkMessage(
        QStringLiteral("The name \"%1\" would put the file somewhere else on the phone (it is "
                       "\".\" or \"..\", or holds \"/\" or \"\\\"); it was skipped. Rename it "
                       "and try again.")
            .arg(sendName));
    return FileResult::Failed;
  }
  // Phones' file systems mostly take names without regard to case.
  // The question names the file with the folders it goes into.
  const QString askName = shown.left(shown.size() - row.caption.size()) + sendName;
  if (replacing.phoneNames && replacing.phoneNames->contains(sendName, Qt::CaseInsensitive) &&
      !MayReplace(user, replacing.mode, askName, true, replacing.cancel)) {
    return FileResult::Declined;
  }

  // Messages name the file by its path as text.
  const QString path = !localPath.isEmpty() ? QFile::decodeName(localPath)
                       : sourceFolder.endsWith(QLatin1Char('/'))
                           ? sourceFolder + row.caption
                           : sourceFolder + QLatin1Char('/') + row.caption;
  FileScope scope(state);
  QFile& file = state.TransferFile;
  file.close();
  file.setFileName(QString());
  // The file by its bytes: two names that are not valid UTF-8 may show alike.
  const QString reason =
      OpenPlainFile(localPath.isEmpty() ? QFile::encodeName(path) : localPath, file);
  if (!reason.isEmpty()) {
    user.ShowLinkMessage(
        QStringLiteral("Could not open the file %1: %2. The file was skipped.").arg(path, reason));
    return FileResult::Failed;
  }
  // What is on disk now, whatever the list showed earlier.
  const qint64 size = file.size();
  if (size > kLargestUpload) {
    user.ShowLinkMessage(
        QStringLiteral("The file %1 has %2 bytes; a phone takes files of less than 4 GiB. The "
                       "file was skipped.")
            .arg(path, QString::number(size)));
    return FileResult::Failed;
  }

  const FirstPutPacket first = BuildFirstPutPacket(state, sendName, static_cast<uint32_t>(size));
  if (ReadFully(file, state.PacketBuffer.data() + first.dataOffset, first.dataBytes) !=
          first.dataBytes ||
      (!first.morePackets && file.size() != size)) {
    user.ShowLinkMessage(ChangedWhileReadMessage(path, size));
    return FileResult::Failed;
  }

  // A Cancel pressed since the last file ended (while this one was opened
  // and read, which a slow disk makes long) ends the batch before anything
  // of this file goes out; the flag stays for the batch to see.
  if (state.AbortRequested) {
    outcome.cancelled = true;
    return FileResult::Failed;
  }
  user.FileStarted(shown, QString::number(size), size);
  state.UploadPending = first.morePackets;
  user.ProcessMessages();

  FileResult result = FileResult::Failed;
  qint64 sent = first.dataBytes;
  if (!link.Transact()) {
    // A session the link has already ended says so itself.
    if (!link.SessionLost()) {
      user.ShowLinkMessage(QStringLiteral("Transaction starting fail. OBEX disconnect..."));
    }
    if (state.AbortRequested) outcome.cancelled = true;
    EndSession(link, user, outcome);
  } else {
    // The first packet's data counts once the phone took it; only the
    // continuations reach the speed figure.
    user.FileProgress(first.dataBytes, batchDone + first.dataBytes, 0);
    bool stopped = false;
    while (state.UploadPending && sent < size) {
      const qint64 count = std::min<qint64>(PutChunkSize, size - sent);
      uint8_t* data = state.PacketBuffer.data() + 6;
      const bool last = sent + count == size;
      if (ReadFully(file, data, count) != count || (last && file.size() != size)) {
        user.ShowLinkMessage(ChangedWhileReadMessage(path, size));
        AbortPut(link, user, outcome);
        stopped = true;
        break;
      }
      BuildPutContinuation(state, {data, static_cast<std::size_t>(count)}, last);
      user.ProcessMessages();
      if (!link.Transact()) {
        if (state.AbortRequested) {
          EndSession(link, user, outcome);
          state.AbortRequested = true;
          outcome.cancelled = true;
        } else if (link.SessionLost()) {
          EndSession(link, user, outcome);
        }
        // A refused or unanswered packet ended the PUT on the phone; sending
        // the rest would leave a file with a hole there.
        state.UploadPending = false;
        stopped = true;
        break;
      }
      sent += count;
      user.FileProgress(sent, batchDone + sent, count);
    }
    if (!stopped && sent == size && link.LastAnswerCode() != kRespSuccess) {
      // The phone answered the packet with the file's last byte by Continue:
      // it never said it has the file. Its PUT is ended here, so that what
      // is sent next does not become part of it.
      user.ShowLinkMessage(
          QStringLiteral("The phone did not confirm the end of %1; it may not have kept the "
                         "file. Check it on the phone and send it again.")
              .arg(shown));
      AbortPut(link, user, outcome);
    } else if (!stopped && sent == size) {
      result = FileResult::Succeeded;
    } else if (!stopped) {
      user.ShowLinkMessage(
          QStringLiteral("The phone ended the upload of %1 after %2 of its %3 bytes.")
              .arg(shown, QString::number(sent), QString::number(size)));
    }
  }

  file.close();
  FinishFile(user, batchDone, size, result);
  Pacing::Pause(kPauseAfterFileMs);
  return result;
}

// The pause after a file is a plain sleep: a Cancel clicked then is served
// here, before anything is sent for the next file. Nothing is running on the
// phone, so there is nothing to abort: the batch just ends. The flag is
// cleared so that the phone list can still be fetched whole afterwards.
// True when Cancel was pressed.
bool CancelledBetweenFiles(TransferUser& user, LinkState& state) {
  user.ProcessMessages();
  if (!state.AbortRequested || !state.IsConnected) return false;
  state.AbortRequested = false;
  return true;
}

// The files from `from` on, which a batch that ended early never reached.
void NotReached(const QList<BatchItem>& items, qsizetype from, TransferOutcome& outcome) {
  for (qsizetype i = from; i < items.size(); ++i) {
    if (!items[i].row.IsFolder()) outcome.notDone.append(items[i].ShownName());
  }
}

// What a walk left out counts as failed; a walk that ended the batch
// leaves every selected row undone.
// Whether a walk ended the batch before anything moved.
bool WalkEnded(const BatchPlan& plan, const LinkState& state) {
  return plan.cancelled || plan.tooBig || plan.folderLost || !state.IsConnected;
}

void Walked(const BatchPlan& plan, const LinkState& state, const QList<TransferRow>& rows,
            TransferOutcome& outcome) {
  outcome.failed += static_cast<int>(plan.notWalked.size());
  outcome.notDone.append(plan.notWalked);
  if (plan.cancelled) outcome.cancelled = true;
  if (plan.folderLost) outcome.folderLost = true;
  if (WalkEnded(plan, state)) {
    outcome.notDone.clear();
    for (const TransferRow& row : rows) outcome.notDone.append(row.caption);
    if (!plan.cancelled) outcome.failed = static_cast<int>(rows.size());
  }
}

// `folder` (below the batch's start) under the local folder `base`.
QString LocalFolderOf(const QString& base, const QStringList& folder) {
  if (folder.isEmpty()) return base;
  return base + QLatin1Char('/') + folder.join(QLatin1Char('/'));
}

// Makes the local folder `path` for a phone folder (`made`), or takes the
// one there. A link there is not followed: it could lead outside the chosen
// folder.
bool MakeLocalFolder(TransferUser& user, const QString& path, bool& made) {
  const QByteArray bytes = QFile::encodeName(path);
  made = ::mkdir(bytes.constData(), 0777) == 0;
  if (made) return true;
  const int error = errno;
  struct stat st {};
  if (error == EEXIST && ::lstat(bytes.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
    DownloadTarget::RemoveAbandonedParts(path);
    return true;
  }
  const QString reason = error == EEXIST ? QStringLiteral("something else of that name is there")
                                         : QString::fromLocal8Bit(std::strerror(error));
  user.ShowLinkMessage(QStringLiteral("Could not make the folder %1: %2. Nothing was saved into "
                                      "it; choose a folder you may write to.")
                           .arg(path, reason));
  return false;
}

// Whether `path` and the `depth` - 1 folders above it are folders of
// their own, no links.
bool PlainFolderParts(const QString& path, int depth) {
  QString part = path;
  for (int i = 0; i < depth; ++i) {
    struct stat st {};
    if (::lstat(QFile::encodeName(part).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
      return false;
    part.truncate(std::max<qsizetype>(part.lastIndexOf(QLatin1Char('/')), 0));
  }
  return true;
}

// The folders a download made get the times the phone lists for them, once
// everything is in them (a file written into a folder renews its time);
// the deepest first, as setting a folder's time leaves its parent's alone.
// A time that cannot be set leaves today's: the files are whole either way.
struct MadeFolder {
  QString path;
  QString modified;  // as listed
  int depth = 0;     // its folders below the batch's target, itself included
};
void KeepFolderTimes(const QList<MadeFolder>& folders) {
  for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
    const std::optional<QDateTime> time = ListingTime(it->modified);
    const qint64 ms = time ? time->toMSecsSinceEpoch() : -1;
    // Never through a folder of the batch that a link has replaced since.
    if (ms < 0 || !PlainFolderParts(it->path, it->depth)) continue;
    const timespec times[2] = {
        {0, UTIME_OMIT}, {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000}};
    ::utimensat(AT_FDCWD, QFile::encodeName(it->path).constData(), times, AT_SYMLINK_NOFOLLOW);
  }
}

// Whether each folder of `folder` (below `base`) is still a folder of its
// own and no link; says so when one is not.
bool StillPlainFolders(TransferUser& user, const QString& base, const QStringList& folder) {
  const QString path = LocalFolderOf(base, folder);
  if (PlainFolderParts(path, static_cast<int>(folder.size()))) return true;
  user.ShowLinkMessage(QStringLiteral("The folder %1 is no longer a folder of its own (it, or a "
                                      "folder above it, was moved or replaced while the batch "
                                      "ran); nothing more was saved into it.")
                           .arg(path));
  return false;
}

// Lists the phone's current folder (`key` below the start) into `names`;
// false, with a message, when it cannot be read: nothing may then go in,
// as it could replace a file there unasked.
bool ListPhoneFolder(Link& link, TransferUser& user, const QString& key,
                     QHash<QString, QStringList>& names) {
  Pacing::Pause(link.state.PhoneDelay);
  bool listed = false;
  const QList<RemoteRow> rows = RefreshRemoteList(link, &listed);
  if (!listed) {
    if (link.state.IsConnected && !link.state.AbortRequested) {
      user.ShowLinkMessage(QStringLiteral("The phone's folder %1 could not be listed; nothing was "
                                          "sent into it, so that nothing there is replaced "
                                          "unasked.")
                               .arg(key));
    }
    return false;
  }
  QStringList& list = names[key];
  for (const RemoteRow& row : rows) list.append(row.caption);
  return true;
}

// The phone did not answer a move through its folders: where it is, is not
// known, and the batch ends.
void PlaceLost(TransferUser& user, TransferOutcome& outcome) {
  outcome.folderLost = true;
  user.ShowLinkMessage(PlaceUnknownMessage(QStringLiteral(
      "The phone did not say whether it moved to another folder; the transfer was stopped")));
}

// Takes the phone back to the folder the batch started in, unless the
// session ended; a session that ended on the way (a phone gone silent
// during a move or a listing) is said, as a transfer's own end is.
void ReturnToStart(Link& link, TransferUser& user, RemoteTrail& trail, TransferOutcome& outcome) {
  if (link.state.IsConnected && !outcome.folderLost && !trail.Return() && link.state.IsConnected) {
    outcome.folderLost = true;
    user.ShowLinkMessage(PlaceUnknownMessage(
        QStringLiteral("The phone did not go back to the folder the transfer started in")));
  }
  if (!link.state.IsConnected && !outcome.disconnected) {
    outcome.disconnected = true;
    user.Disconnected();
  }
}

void Count(TransferOutcome& outcome, FileResult result) {
  switch (result) {
    case FileResult::Succeeded:
      ++outcome.succeeded;
      break;
    case FileResult::Failed:
      ++outcome.failed;
      break;
    case FileResult::Skipped:
    case FileResult::Declined:
      ++outcome.skipped;
      break;
  }
}

}  // namespace

TransferOutcome DownloadFiles(Link& link, TransferUser& user, const QList<TransferRow>& rows,
                              const std::optional<QString>& targetFolder) {
  LinkState& state = link.state;
  TransferOutcome outcome;
  if (!SelectionAndConnectionChecked(user, rows, state)) return outcome;
  if (!targetFolder) {
    user.ShowCommandMessage(QStringLiteral("Target place unknown."));
    return outcome;
  }
  outcome.started = true;
  const bool withFolders = HasFolders(rows);
  QList<BatchItem> plain;
  for (const TransferRow& row : rows) plain.append({{}, row, {}});
  // A batch with folders learns its size once they have been walked.
  const BatchSize known = withFolders ? BatchSize{} : SizeOf(plain);
  BatchScope batch(link, user, known.files, known.bytes, QString::fromLatin1(kDownloadOperation),
                   outcome);

  BatchPlan plan;
  if (withFolders) {
    plan = WalkPhoneFolders(link, user, rows);
    Walked(plan, state, rows, outcome);
    if (WalkEnded(plan, state)) {
      RemoteTrail walked(link, false);  // the walk came back up itself
      ReturnToStart(link, user, walked, outcome);
      batch.Finish();
      return outcome;
    }
    const BatchSize counted = SizeOf(plan.items);
    user.BatchCounted(counted.files, counted.bytes);
  } else {
    plan.items = plain;
  }

  DownloadTarget::RemoveAbandonedParts(*targetFolder);
  RemoteTrail trail(link, false);
  BlockedFolders blocked;
  Replacing replacing;
  QList<MadeFolder> madeFolders;
  qint64 batchDone = 0;
  qsizetype i = 0;
  for (; i < plan.items.size(); ++i) {
    const BatchItem& item = plan.items[i];
    const QString folder = LocalFolderOf(*targetFolder, item.folder);
    // A folder of the batch that has become something else (a link to
    // elsewhere) since it was made takes nothing more; looked at just
    // before anything is made in it.
    const auto stillPlain = [&] {
      if (blocked.Blocks(item.folder)) return false;
      if (StillPlainFolders(user, *targetFolder, item.folder)) return true;
      blocked.Block(item.folder);
      return false;
    };
    if (item.row.IsFolder()) {
      const QStringList folderPath = item.folder + QStringList{item.row.caption};
      const QString local = LocalFolderOf(*targetFolder, folderPath);
      bool made = false;
      if (!stillPlain() || !MakeLocalFolder(user, local, made)) {
        blocked.Block(folderPath);
        ++outcome.failed;
        outcome.notDone.append(item.ShownName() + QLatin1Char('/'));
      } else if (made) {
        madeFolders.append({local, item.row.modified, static_cast<int>(folderPath.size())});
      }
      continue;
    }
    FileResult result = FileResult::Failed;
    if (!blocked.Blocks(item.folder)) {
      const RemoteTrail::Move move = trail.MoveTo(item.folder);
      if (move == RemoteTrail::Move::Lost) {
        PlaceLost(user, outcome);
        ++outcome.failed;
        outcome.notDone.append(item.ShownName());
        break;
      }
      if (move == RemoteTrail::Move::Done && stillPlain()) {
        result = DownloadOne(link, user, item.row, item.ShownName(), folder, batchDone, outcome,
                             replacing);
      } else if (move != RemoteTrail::Move::Done) {
        blocked.Block(item.folder);
      }
    }
    // An unsafe or unwritable row counts as failed for the exit status.
    Count(outcome, result == FileResult::Skipped ? FileResult::Failed : result);
    if (result != FileResult::Succeeded && result != FileResult::Declined)
      outcome.notDone.append(item.ShownName());
    if (replacing.cancel) {
      outcome.cancelled = true;
      break;
    }
    if (!state.IsConnected) break;
    if (CancelledBetweenFiles(user, state) && i + 1 < plan.items.size()) {
      outcome.cancelled = true;
      break;
    }
  }
  NotReached(plan.items, i + 1, outcome);
  KeepFolderTimes(madeFolders);
  ReturnToStart(link, user, trail, outcome);

  batch.Finish();
  return outcome;
}

TransferOutcome UploadFiles(Link& link, TransferUser& user, const QList<TransferRow>& rows,
                            const QString& sourceFolder, const QList<QByteArray>& localPaths,
                            const std::optional<QStringList>& phoneNames, FolderFiles folderFiles) {
  LinkState& state = link.state;
  TransferOutcome outcome;
  if (!SelectionAndConnectionChecked(user, rows, state)) return outcome;
  outcome.started = true;
  const bool withFolders = HasFolders(rows);
  BatchPlan plan;
  for (qsizetype i = 0; i < rows.size(); ++i) plan.items.append({{}, rows[i], localPaths.value(i)});
  // A batch with folders learns its size once they have been walked; its
  // Cancel reaches the walk.
  const BatchSize known = withFolders ? BatchSize{} : SizeOf(plan.items);
  BatchScope batch(link, user, known.files, known.bytes, QString::fromLatin1(kUploadOperation),
                   outcome);
  if (withFolders) {
    plan =
        WalkLocalFolders(user, rows, sourceFolder, localPaths, folderFiles, state.AbortRequested);
    Walked(plan, state, rows, outcome);
    if (WalkEnded(plan, state)) {
      batch.Finish();
      state.AbortRequested = false;
      return outcome;
    }
    const BatchSize counted = SizeOf(plan.items);
    user.BatchCounted(counted.files, counted.bytes);
  }

  // What each phone folder of the batch holds, where nothing may be
  // replaced unasked; a folder is listed when the batch first goes in.
  std::optional<QHash<QString, QStringList>> names;
  if (phoneNames) names.emplace().insert(QString(), *phoneNames);
  RemoteTrail trail(link, true);
  BlockedFolders blocked;
  Replacing replacing;
  qint64 batchDone = 0;
  qsizetype i = 0;
  for (; i < plan.items.size(); ++i) {
    const BatchItem& item = plan.items[i];
    const QStringList into =
        item.row.IsFolder() ? item.folder + QStringList{item.row.caption} : item.folder;
    const QString key = into.join(QLatin1Char('/'));
    FileResult result = FileResult::Failed;
    bool ready = !blocked.Blocks(into);
    if (ready) {
      const RemoteTrail::Move move = trail.MoveTo(into);
      if (move == RemoteTrail::Move::Lost) {
        PlaceLost(user, outcome);
        ++outcome.failed;
        outcome.notDone.append(item.ShownName());
        break;
      }
      ready = move == RemoteTrail::Move::Done &&
              (!names || names->contains(key) || ListPhoneFolder(link, user, key, *names));
      if (!ready) blocked.Block(into);
    }
    if (item.row.IsFolder()) {
      if (!ready) {
        ++outcome.failed;
        outcome.notDone.append(item.ShownName() + QLatin1Char('/'));
      } else if (item.folder.isEmpty()) {
        outcome.sentNames.append(item.row.caption);
      }
    } else {
      if (ready) {
        replacing.phoneNames = names ? std::optional<QStringList>(names->value(key)) : std::nullopt;
        result = UploadOne(link, user, item.row, item.ShownName(), sourceFolder, item.localPath,
                           batchDone, outcome, replacing);
      }
      Count(outcome, result);
      if (result == FileResult::Failed) outcome.notDone.append(item.ShownName());
      // A later file of the batch under the same name would replace this one.
      const QString sentName = item.row.caption.size() > UploadNameLimit
                                   ? ProposedUploadName(item.row.caption)
                                   : item.row.caption;
      // A file that failed on its way may have left a part on the phone.
      const bool reached = result == FileResult::Succeeded || result == FileResult::Failed;
      if (reached && names) (*names)[key].append(sentName);
      if (reached && item.folder.isEmpty()) outcome.sentNames.append(sentName);
    }
    if (replacing.cancel) {
      outcome.cancelled = true;
      break;
    }
    if (!state.IsConnected) break;
    if (CancelledBetweenFiles(user, state) && i + 1 < plan.items.size()) {
      outcome.cancelled = true;
      break;
    }
  }
  NotReached(plan.items, i + 1, outcome);
  ReturnToStart(link, user, trail, outcome);

  if (!state.AbortRequested && state.IsConnected && !outcome.folderLost) {
    user.RemoteListRefreshed(RefreshRemoteList(link));
  }
  batch.Finish();
  state.AbortRequested = false;
  return outcome;
}

QString ReplaceQuestionText(const QString& name, bool onPhone) {
  return onPhone ? QStringLiteral(
                       "The phone's folder already holds a file named \"%1\". Replace "
                       "it with the one you are sending?")
                       .arg(name)
                 : QStringLiteral(
                       "The local folder already holds a file named \"%1\". Replace "
                       "it with the one from the phone?")
                       .arg(name);
}

TransferOutcome DeleteFiles(Link& link, TransferUser& user, const QList<TransferRow>& rows) {
  LinkState& state = link.state;
  TransferOutcome outcome;
  if (!SelectionAndConnectionChecked(user, rows, state)) return outcome;
  if (rows.first().IsFolder()) {
    user.ShowCommandMessage(QStringLiteral("Folder deleting not supported."));
    return outcome;
  }
  if (!user.AskQuestion(TransferQuestion::DeleteFiles,
                        QStringLiteral("Delete file(s) from remote device???"))) {
    return outcome;
  }
  outcome.started = true;
  Link::BusyScope busy(link);

  for (qsizetype index = rows.size() - 1; index >= 0; --index) {
    const QString& name = rows[index].caption;
    if (name.isEmpty() || name.size() > kMaxNameUnits) {
      user.ShowLinkMessage(name.isEmpty() ? QStringLiteral("A file without a name cannot be "
                                                           "deleted; it was skipped.")
                                          : NameTooLongMessage(name));
      ++outcome.failed;
      continue;
    }
    BuildDeleteFileRequest(state, name);
    if (!link.Transact()) {
      ++outcome.failed;
      if (link.SessionLost()) EndSession(link, user, outcome);
      return outcome;
    }
    Pacing::Pause(state.PhoneDelay);
    user.RemoteRowDeleted(static_cast<int>(index));
    ++outcome.succeeded;
  }
  user.RemoteListRefreshed(RefreshRemoteList(link));
  return outcome;
}

}  // namespace telefilo
