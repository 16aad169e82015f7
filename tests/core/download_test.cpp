// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <csignal>

#include "DownloadTarget.h"
#include "TransferFixture.h"

using namespace telefilo;
using telefilo::sim::Fault;

namespace {

// Fixed packets compared byte for byte with what the simulated phone received: kContinue follows
// each data answer, kAbort stops a running file, and kDisconnect follows the abort when a cancel
// closes the link.
const Bytes kContinue = ToBytes({0x83, 0x00, 0x03});
const Bytes kAbort = ToBytes({0xFF, 0x00, 0x03});
const Bytes kDisconnect = ToBytes({0x81, 0x00, 0x08, 0xCB, 0, 0, 0, 0});

// The GET for a name, used to count which files were actually asked for.
Bytes FileGet(const std::string& name) { return NamedRequest(0x83, name); }

class DownloadTest : public TransferFixture {
 protected:
  // Downloads into the fixture's local folder.
  TransferOutcome Download(const QList<TransferRow>& rows) {
    return DownloadFiles(link, recorder, rows, local.path());
  }
};

TEST_F(DownloadTest, BatchArrivesByteIdenticalWithItsPacketsAndProgress) {
  const QByteArray big = Pattern(20000);
  WriteFile(QStringLiteral("big.bin"), big);
  WriteFile(QStringLiteral("a.jpg"), Pattern(5000, 2));
  WriteFile(QStringLiteral("empty.txt"), QByteArray());
  sim->SetMaxPacket(1024);  // big.bin takes 20 answers
  // An older a.jpg is replaced and keeps its permissions.
  WriteLocal("a.jpg", "older");
  const auto privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  ASSERT_TRUE(QFile::setPermissions(local.filePath("a.jpg"), privateFile));

  // The batch total is 5000 + 20000 + 0 = 25000 bytes, the figure the log and movedBytes must
  // show.
  const TransferOutcome outcome =
      Download({Row("a.jpg", "5000"), Row("big.bin", "20000"), Row("empty.txt", "0")});
  EXPECT_TRUE(outcome.AllSucceeded()) << Messages().toStdString();
  EXPECT_EQ(outcome.succeeded, 3);
  EXPECT_TRUE(user.messages.isEmpty()) << Messages().toStdString();
  EXPECT_EQ(ReadLocal("a.jpg"), Pattern(5000, 2));
  const auto looked = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                      QFileDevice::ReadOther;
  EXPECT_EQ(QFile::permissions(local.filePath("a.jpg")) & looked, privateFile);
  EXPECT_EQ(ReadLocal("big.bin"), big);
  EXPECT_EQ(ReadLocal("empty.txt"), QByteArray());
  EXPECT_EQ(LocalEntries(), (QStringList{"a.jpg", "big.bin", "empty.txt"}))
      << "no temporary file is left";

  // Each file: its GET, then a continue for every data answer.
  const auto sent = sim->ReceivedPackets();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], FileGet("a.jpg"));
  const auto countOf = [&](const Bytes& packet) {
    return std::count(sent.begin(), sent.end(), packet);
  };
  EXPECT_EQ(countOf(FileGet("big.bin")), 1);
  EXPECT_EQ(countOf(FileGet("empty.txt")), 1);
  // The expected 25 continues are 5 for a.jpg and 20 for big.bin; empty.txt adds none.
  EXPECT_EQ(countOf(kContinue), 5 + 20);

  // Before the batch, per file and after it, as the window shows them.
  // The batch as it happened: every file's bytes counted as they came.
  EXPECT_EQ(recorder.log.mid(0, 2),
            (QStringList{"batch Downloading file(s) from phone files=3 bytes=25000",
                         "file a.jpg 5000 5000"}));
  // Joining the log lets multi-line checks see that a file's finish line is followed directly by
  // the next file's start line.
  const QString log = recorder.log.join('\n');
  EXPECT_TRUE(log.contains("progress 5000/5000 +")) << log.toStdString();
  EXPECT_TRUE(log.contains("finished done 5000\nfile big.bin 20000 20000")) << log.toStdString();
  // The batch counter runs across files: partway through big.bin it stands at 20000 against the
  // 25000 total.
  EXPECT_TRUE(log.contains("progress 20000/25000 +")) << log.toStdString();
  // The empty file still gets its own start and finish lines, and the batch total stays at 25000.
  EXPECT_EQ(
      recorder.log.mid(recorder.log.size() - 4),
      (QStringList{"finished done 25000", "file empty.txt 0 0", "finished done 25000", "end"}));
  EXPECT_EQ(recorder.movedBytes, 25000);
  // Nothing here asks for the progress window to be shown, and the link's flags end cleared while
  // it stays connected.
  EXPECT_FALSE(recorder.shown);
  EXPECT_FALSE(link.state.ReceivingToFile);
  EXPECT_FALSE(link.state.AbortRequested);
  EXPECT_TRUE(link.state.IsConnected);
}

TEST_F(DownloadTest, ADownloadedFileKeepsTheTimeThePhoneLists) {
  WriteFile(QStringLiteral("a.jpg"), "a");
  WriteFile(QStringLiteral("b.jpg"), "b");
  TransferRow utc = Row("a.jpg", "1");
  // A trailing Z marks a UTC time; without it the same digits are read as local time; text that is
  // not a time leaves the file with the time it arrived.
  utc.modified = "20050601T120000Z";
  TransferRow local = Row("b.jpg", "1");
  local.modified = "20050601T120000";
  TransferRow unknown = Row("hello.txt", "12");
  unknown.modified = "yesterday";
  // The two-second margin keeps the later "at or after" check from depending on timestamp
  // rounding.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
  ASSERT_TRUE(Download({utc, local, unknown}).AllSucceeded()) << Messages().toStdString();
  const auto modified = [&](const char* name) {
    // this-> is needed because the row named local shadows the fixture's local folder here.
    return QFileInfo(this->local.filePath(QString::fromLatin1(name))).lastModified();
  };
  EXPECT_EQ(modified("a.jpg"), QDateTime(QDate(2005, 6, 1), QTime(12, 0), Qt::UTC));
  EXPECT_EQ(modified("b.jpg"), QDateTime(QDate(2005, 6, 1), QTime(12, 0), Qt::LocalTime));
  EXPECT_GE(modified("hello.txt"), before) << "no time listed: the time it arrived";
}

TEST_F(DownloadTest, ChecksComeInOrderAndSendNothing) {
  const TransferRow file = Row("hello.txt", "12");
  struct Case {
    const char* name;
    QList<TransferRow> rows;
    bool connected;
    // A missing target is the third check, so only a connected, non-empty call reaches it.
    std::optional<QString> target;
    QString message;
  } cases[] = {
      {"nothing selected", {}, false, std::nullopt, "Nothing selected."},
      {"not connected", {file}, false, std::nullopt, "No connection with phone."},
      {"no target", {file}, true, std::nullopt, "Target place unknown."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder.commandMessages.clear();
    link.state.IsConnected = c.connected;
    const TransferOutcome outcome = DownloadFiles(link, recorder, c.rows, c.target);
    EXPECT_FALSE(outcome.started);
    EXPECT_EQ(recorder.commandMessages, QStringList{c.message});
  }
  // Restored for the fixture; none of the refused calls sent a packet or wrote to the log.
  link.state.IsConnected = true;
  EXPECT_TRUE(sim->ReceivedPackets().empty());
  EXPECT_TRUE(recorder.log.isEmpty());
}

TEST_F(DownloadTest, RefusedFileIsReportedAndAnExistingLocalFileSurvives) {
  WriteFile(QStringLiteral("a.txt"), "from the phone a");
  WriteFile(QStringLiteral("c.txt"), "from the phone c");
  WriteLocal("b.txt", "my own b");
  // Expected for b.txt and gone.txt, the two names the phone does not hold.
  const QString notFound = ResponseCodeMessage(0xC4);

  // b.txt is not on the phone; the phone gives up halfway
  // through c.txt once, after its first data answer.
  WriteFile(QStringLiteral("c.txt"), Pattern(3000));
  WriteLocal("c.txt", "my own c");
  sim->SetMaxPacket(1024);
  sim->AddFault(Fault::AnswerCode(0xC8).On(kOpGet).Named("c.txt").Skipping(1));
  // gone.txt is not on the phone either, and not here.
  const TransferOutcome outcome =
      Download({Row("a.txt", "16"), Row("b.txt", "8"), Row("c.txt", "3000"), Row("gone.txt", "5")});
  // Only a.txt arrives; b.txt, c.txt and gone.txt fail, and their messages come in row order.
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(outcome.failed, 3);
  EXPECT_EQ(user.messages, (QStringList{notFound, ResponseCodeMessage(0xC8), notFound}));
  EXPECT_EQ(ReadLocal("a.txt"), "from the phone a");
  EXPECT_EQ(ReadLocal("b.txt"), "my own b");
  EXPECT_EQ(ReadLocal("c.txt"), "my own c") << "a failed download leaves the old file as it was";
  // Neither gone.txt nor any temporary file is left behind.
  EXPECT_EQ(LocalEntries(), (QStringList{"a.txt", "b.txt", "c.txt"}));
  EXPECT_TRUE(link.state.IsConnected);
}

TEST_F(DownloadTest, CancelInTheMiddleAbortsDisconnectsAndLeavesNoPartOfTheFile) {
  // Runs the cancel once into an empty folder and once over an existing big.bin, to check both
  // leftovers.
  for (bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over an existing file" : "a new file");
    // The previous pass ends disconnected, so the second pass reconnects first.
    if (!link.state.IsConnected) Connect();
    QFile::remove(local.filePath("big.bin"));
    if (existing) WriteLocal("big.bin", "keep me");
    WriteFile(QStringLiteral("big.bin"), Pattern(10000));
    sim->SetMaxPacket(1024);
    // Counters reset per pass so each pass's checks count only its own progress and disconnects.
    recorder.fileDone = 0;
    recorder.disconnects = 0;
    // Cancel is clicked once some data has arrived.
    user.onPump = [&] {
      // The cancel is requested once at least 2000 of big.bin's 10000 bytes have been counted, so
      // data is still coming in.
      if (recorder.fileDone >= 2000) link.state.AbortRequested = true;
    };
    const TransferOutcome outcome = Download({Row("big.bin", "10000"), Row("hello.txt", "12")});
    user.onPump = nullptr;

    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(outcome.disconnected);
    EXPECT_EQ(recorder.disconnects, 1);
    EXPECT_FALSE(link.state.IsConnected);
    EXPECT_FALSE(link.state.AbortRequested);
    const auto sent = sim->ReceivedPackets();
    const auto abort = std::find(sent.begin(), sent.end(), kAbort);
    ASSERT_NE(abort, sent.end());
    // The search for the disconnect starts at the abort, so it must come after it.
    EXPECT_NE(std::find(abort, sent.end(), kDisconnect), sent.end());
    EXPECT_EQ(std::count(sent.begin(), sent.end(), FileGet("hello.txt")), 0)
        << "the batch ends with the cancelled file";
    // Both the cancelled file and the one never started are reported as not done.
    EXPECT_EQ(outcome.notDone, (QStringList{"big.bin", "hello.txt"}));
    if (existing) {
      EXPECT_EQ(ReadLocal("big.bin"), "keep me");
      EXPECT_EQ(LocalEntries(), QStringList{"big.bin"});
    } else {
      // A part of a file under its name would pass for the file.
      EXPECT_EQ(LocalEntries(), QStringList{});
    }
    // Cleared so the second pass's packet searches see only that pass's traffic.
    sim->ClearReceived();
  }
}

TEST_F(DownloadTest, CancelBetweenFilesEndsTheBatchBeforeTheNextFile) {
  WriteFile(QStringLiteral("a.txt"), "from the phone a");
  // Cancel is clicked in the pause after a.txt; the click is served at the
  // next message run.
  bool clicked = false;
  user.onPump = [&] {
    // This log line appears once a.txt's 16 bytes are done; the flag keeps the cancel to a single
    // click.
    if (!clicked && recorder.log.contains("finished done 16")) {
      clicked = true;
      link.state.AbortRequested = true;
    }
  };
  const TransferOutcome outcome = Download({Row("a.txt", "16"), Row("hello.txt", "12")});
  user.onPump = nullptr;

  EXPECT_TRUE(outcome.cancelled);
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(sim->ReceivedPackets(), (std::vector<Bytes>{FileGet("a.txt"), kContinue}))
      << "hello.txt is not asked for; nothing is running to abort";
  EXPECT_EQ(LocalEntries(), QStringList{"a.txt"}) << "no partial file of hello.txt";
  EXPECT_TRUE(link.state.IsConnected);
  EXPECT_FALSE(link.state.AbortRequested);
  EXPECT_TRUE(user.messages.isEmpty()) << Messages().toStdString();
}

TEST_F(DownloadTest, UnsafeAndOverlongNamesAreSkippedAndTheBatchGoesOn) {
  // 256 characters, one more than 255.
  const QString overlong(256, QLatin1Char('n'));
  // One good file, then rows with a parent step, a path separator, the dot names, an embedded NUL,
  // an empty name and an overlong name.
  const QList<TransferRow> rows = {Row("hello.txt", "12"),
                                   Row("../escape.txt", "3"),
                                   Row(".."),
                                   Row("."),
                                   Row("sub/x.txt"),
                                   Row(QStringLiteral("nul") + QChar(u'\0') + "x"),
                                   Row(""),
                                   Row(overlong)};
  const TransferOutcome outcome = Download(rows);
  EXPECT_EQ(outcome.succeeded, 1);
  // Each rejected row counts as a failure with its own message while the batch carries on, and
  // none of them is asked for.
  EXPECT_EQ(outcome.failed, rows.size() - 1);
  EXPECT_EQ(user.messages.size(), rows.size() - 1) << Messages().toStdString();
  for (const QString& message : user.messages) {
    EXPECT_TRUE(message.contains("skipped")) << message.toStdString();
  }
  EXPECT_EQ(sim->ReceivedPackets(), (std::vector<Bytes>{FileGet("hello.txt"), kContinue}));
  EXPECT_EQ(LocalEntries(), QStringList{"hello.txt"});
  // The parent-step name did not create a file outside the target folder.
  EXPECT_FALSE(QFileInfo::exists(QDir(local.path()).absoluteFilePath("../escape.txt")));
}

TEST_F(DownloadTest, FileThatCannotBeCreatedIsNotAskedFor) {
  // A target folder that does not exist means the file cannot be created, so its GET is never
  // sent.
  const QString missing = local.filePath("no-such-folder");
  const TransferOutcome outcome = DownloadFiles(link, recorder, {Row("hello.txt", "12")}, missing);
  EXPECT_EQ(outcome.failed, 1);
  ASSERT_EQ(user.messages.size(), 1);
  // The message gives the full local path and the system's reason.
  EXPECT_TRUE(user.messages[0].contains(missing + "/hello.txt")) << Messages().toStdString();
  EXPECT_TRUE(user.messages[0].contains("No such file")) << Messages().toStdString();
  EXPECT_TRUE(sim->ReceivedPackets().empty());

  // A folder in the way of the file is named too.
  QDir(local.path()).mkdir("hello.txt");
  user.messages.clear();
  EXPECT_EQ(Download({Row("hello.txt", "12")}).failed, 1);
  ASSERT_EQ(user.messages.size(), 1);
  // The message says that a folder is in the way, and again nothing is asked for.
  EXPECT_TRUE(user.messages[0].contains("folder")) << Messages().toStdString();
  EXPECT_TRUE(sim->ReceivedPackets().empty());
}

// Runs `work` as a user without root's rights (in a child process when the
// tests run as root) and returns its result.
bool AsPlainUser(const std::function<bool()>& work) {
  // Without root rights the work runs in this process; root would write regardless of mode bits,
  // so a child drops them first.
  if (geteuid() != 0) return work();
  const pid_t child = fork();
  if (child == 0) {
    // The group is dropped before the user: once the user id is no longer root, setgid would be
    // refused.
    const bool ok = setgid(65534) == 0 && setuid(65534) == 0;
    // Exit 2 means the rights could not be dropped, 1 that the work returned false, and 0 that it
    // returned true.
    _exit(ok ? (work() ? 0 : 1) : 2);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "could not drop root's rights";
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(DownloadTest, ReadOnlyLocalFileIsNotReplaced) {
  // A folder anyone may write to, holding a file its user may not write.
  const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                   QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                   QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
  // The folder is writable by anyone, so only the file's own read-only mode can stop the
  // replacement.
  ASSERT_TRUE(QFile::setPermissions(local.path(), all));
  WriteLocal("kept.txt", "protected");
  ASSERT_TRUE(QFile::setPermissions(local.filePath("kept.txt"), QFileDevice::ReadOwner |
                                                                    QFileDevice::ReadGroup |
                                                                    QFileDevice::ReadOther));
  const QString folder = local.path();
  const bool refused = AsPlainUser([folder] {
    DownloadTarget target(folder, QStringLiteral("kept.txt"));
    QFile file;
    QString reason;
    // Create succeeding means the read-only file would have been replaced, which counts as a
    // failure here.
    if (target.Create(file, reason)) return false;
    return reason.contains(QStringLiteral("read-only")) && !file.isOpen();
  });
  EXPECT_TRUE(refused) << "a file its user may not write is not replaced by a download";
  EXPECT_EQ(ReadLocal("kept.txt"), "protected");
  EXPECT_EQ(LocalEntries(), QStringList{"kept.txt"}) << "no temporary file";
}

TEST_F(DownloadTest, WriteErrorEndsThatFileAndLeavesNothingThatLooksComplete) {
  WriteFile(QStringLiteral("big.bin"), Pattern(30000));
  // An empty bystander file that must still be there afterwards.
  WriteLocal("old.bin", "");
  // A file size limit stands in for a full disk: writes past it fail.
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ is ignored so a write past the limit fails with an error instead of killing the test
  // process.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // A 10000-byte limit: big.bin's 30000 bytes cannot fit, while hello.txt's 12 can.
  limited.rlim_cur = 10000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  const TransferOutcome outcome = Download({Row("big.bin", "30000"), Row("hello.txt", "12")});
  // The limit and the signal handler are restored straight after the download so the checks and
  // later tests run without them.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_EQ(outcome.failed, 1);
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(ReadLocal("hello.txt"), "hello, phone") << "the next file gets its own answer";
  ASSERT_FALSE(user.messages.isEmpty());
  // The message names the file the user asked for, not the hidden one
  // written meanwhile, and the system's reason.
  EXPECT_TRUE(user.messages[0].startsWith("Could not write to the file " +
                                          local.filePath("big.bin") + ": File too large"))
      << Messages().toStdString();
  const auto sent = sim->ReceivedPackets();
  // The abort stops the phone sending the rest of big.bin, so hello.txt gets its own answer.
  EXPECT_NE(std::find(sent.begin(), sent.end(), kAbort), sent.end());
  EXPECT_EQ(LocalEntries(), (QStringList{"hello.txt", "old.bin"}))
      << "no partial big.bin, no temporary file";
  EXPECT_TRUE(link.state.IsConnected);
}

// A download killed on its way leaves its hidden temporary file; the next
// download into the folder removes it, but never one that another running
// download holds, one made a moment ago, or a file of the user's.
TEST_F(DownloadTest, AbandonedTemporaryFilesGoWithTheNextDownload) {
  const QDateTime anHourAgo = QDateTime::currentDateTime().addSecs(-3600);
  // Writes a small file; for an old one its modification time is set back an hour so the clean-up
  // sees it as abandoned.
  auto place = [&](const QString& name, bool old) {
    WriteLocal(name, "part");
    if (!old) return;
    QFile file(local.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(anHourAgo, QFileDevice::FileModificationTime));
  };
  place(".movie.3gp.telefilo-0123abcd.part", true);   // abandoned
  place(".telefilo-89abcdef.part", true);             // abandoned, long name
  place(".in-use.jpg.telefilo-00ff00ff.part", true);  // another download's
  place(".new.jpg.telefilo-11223344.part", false);    // just made
  place(".notes.part", true);                         // the user's own
  place(".x.telefilo-not-ours.part", true);           // not a name of ours
  // A separate descriptor holding an exclusive flock stands in for another running download; the
  // clean-up must pass this file by.
  const int held = ::open(QFile::encodeName(local.filePath(".in-use.jpg.telefilo-00ff00ff.part")),
                          O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  // The clean-up happens as part of this download.
  EXPECT_EQ(Download({Row("hello.txt", "12")}).succeeded, 1);
  ::close(held);
  // Only the two old, unlocked files with names in the download's own pattern are gone.
  EXPECT_EQ(LocalEntries(),
            (QStringList{".in-use.jpg.telefilo-00ff00ff.part", ".new.jpg.telefilo-11223344.part",
                         ".notes.part", ".x.telefilo-not-ours.part", "hello.txt"}));
}

// Our own temporary file is locked while the download writes it, so that
// another Telefilo's clean-up passes it by.
TEST_F(DownloadTest, TemporaryFileIsLockedWhileItIsWritten) {
  DownloadTarget target(local.path(), QStringLiteral("a.jpg"));
  QFile file;
  QString reason;
  ASSERT_TRUE(target.Create(file, reason)) << reason.toStdString();
  // A second open makes a separate open file description, so its nonblocking flock conflicts with
  // the target's lock even within this process.
  const int other = ::open(QFile::encodeName(file.fileName()), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "the lock is held";
  file.close();
  // Closing the QFile does not release the lock; it stays until Discard.
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0) << "and outlasts the file's closing";
  // Discard removes the temporary file, leaving the folder empty.
  target.Discard();
  ::close(other);
  EXPECT_EQ(LocalEntries(), QStringList{});
}

// A phone name the computer's file systems cannot hold (over 255 bytes in
// UTF-8, though within the phone's 255 characters) is refused before it is
// asked for.
TEST_F(DownloadTest, NameTooLongForTheLocalFileSystemIsRefusedBeforeItIsFetched) {
  // 130 two-byte UTF-8 characters plus ".mid" make 264 bytes, yet only 134 characters.
  const QString name = QString(130, QChar(0x044F)) + QStringLiteral(".mid");  // 264 bytes
  // Within the phone's character limit, so only the byte length can cause the refusal.
  ASSERT_LE(name.size(), 255);
  const TransferOutcome outcome = Download({Row(name, "10"), Row("hello.txt", "12")});
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(outcome.notDone, QStringList{name});
  ASSERT_EQ(user.messages.size(), 1);
  EXPECT_TRUE(user.messages[0].contains("the computer's file system can hold"))
      << Messages().toStdString();
  for (const Bytes& packet : sim->ReceivedPackets()) {
    // Any GET longer than 200 bytes could only carry the long name; hello.txt's request is far
    // shorter.
    EXPECT_FALSE(packet[0] == 0x83 && packet.size() > 200) << "the long name was asked for";
  }
}

}  // namespace
