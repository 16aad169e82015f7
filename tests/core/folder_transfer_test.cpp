// SPDX-License-Identifier: GPL-3.0-or-later
// Whole folders both ways: a phone folder comes down with everything under
// it, a local folder goes up with its sub-folders, and the phone ends where
// the batch began whatever happens on the way.
#include <fcntl.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDirIterator>

#include "FolderWalks.h"
#include "HostileNames.h"
#include "RemoteNavigation.h"
#include "TransferFixture.h"

using namespace telefilo;
using telefilo::sim::Fault;

namespace {

constexpr uint8_t kOpSetPath = 0x85;

// Every file and folder under `folder`, as relative paths ("a/" for a
// folder), with each file's content.
QMap<QString, QByteArray> Tree(const QString& folder) {
  QMap<QString, QByteArray> tree;
  QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QString relative = QDir(folder).relativeFilePath(path);
    if (it.fileInfo().isDir()) {
      tree.insert(relative + '/', QByteArray());
    } else {
      QFile file(path);
      tree.insert(relative, file.open(QIODevice::ReadOnly) ? file.readAll() : "<unreadable>");
    }
  }
  return tree;
}

class FolderTransferTest : public TransferFixture {
 protected:
  void SetUp() override {
    TransferFixture::SetUp();
    // Pictures/2005 exists; a nested tree with an empty folder beside it.
    QDir(root.path()).mkpath("Pictures/2005/Summer");
    QDir(root.path()).mkpath("Pictures/Empty");
    WriteFile("Pictures/a.jpg", Pattern(3000, 1));
    WriteFile("Pictures/2005/b.jpg", Pattern(5000, 2));
    WriteFile("Pictures/2005/Summer/c.mp3", Pattern(10, 3));
    // A time the phone lists, which the copy keeps.
    const QDateTime old(QDate(2005, 7, 1), QTime(9, 30), Qt::UTC);
    QFile b(root.filePath("Pictures/2005/b.jpg"));
    ASSERT_TRUE(b.open(QIODevice::ReadWrite));
    ASSERT_TRUE(b.setFileTime(old, QFileDevice::FileModificationTime));
    b.close();
    // The folder's time is set last: writing into it renews it.
    const timespec times[2] = {{0, UTIME_OMIT},
                               {static_cast<time_t>(old.addDays(1).toSecsSinceEpoch()), 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(root.filePath("Pictures/2005")).constData(),
                          times, 0),
              0);
  }

  TransferOutcome Download(const QList<TransferRow>& rows) {
    return DownloadFiles(link, recorder, rows, local.path());
  }
  TransferOutcome Upload(const QList<TransferRow>& rows, const QString& from,
                         std::optional<QStringList> phoneNames = QStringList{},
                         FolderFiles files = FolderFiles::Media) {
    return UploadFiles(link, recorder, rows, from, {}, phoneNames, files);
  }
  static TransferRow Folder(const QString& name) { return Row(name, QString(), kFolderImage); }

  const QMap<QString, QByteArray> kPictures = {
      {"Pictures/", {}},
      {"Pictures/a.jpg", Pattern(3000, 1)},
      {"Pictures/2005/", {}},
      {"Pictures/2005/b.jpg", Pattern(5000, 2)},
      {"Pictures/2005/Summer/", {}},
      {"Pictures/2005/Summer/c.mp3", Pattern(10, 3)},
      {"Pictures/Empty/", {}},
  };
};

TEST_F(FolderTransferTest, APhoneFolderArrivesWholeWithItsDatesAndThePhoneEndsWhereItBegan) {
  sim->SetMaxPacket(1024);
  const TransferOutcome outcome = Download({Row("hello.txt", "12"), Folder("Pictures")});
  EXPECT_TRUE(outcome.AllSucceeded()) << Messages().toStdString();
  EXPECT_EQ(outcome.succeeded, 4);
  EXPECT_TRUE(user.messages.isEmpty()) << Messages().toStdString();

  QMap<QString, QByteArray> expected = kPictures;
  expected.insert("hello.txt", "hello, phone");
  EXPECT_EQ(Tree(local.path()), expected);
  EXPECT_EQ(QFileInfo(local.filePath("Pictures/2005/b.jpg")).lastModified().toUTC(),
            QDateTime(QDate(2005, 7, 1), QTime(9, 30), Qt::UTC));
  // A folder the download made keeps the phone's time too.
  EXPECT_EQ(QFileInfo(local.filePath("Pictures/2005")).lastModified().toUTC(),
            QDateTime(QDate(2005, 7, 2), QTime(9, 30), Qt::UTC));
  EXPECT_EQ(sim->CurrentFolder(), "/");

  // The batch is counted once its folders are walked, before the first
  // file; the files show with the folders they are in.
  const QString log = recorder.log.join('\n');
  EXPECT_EQ(recorder.log.first(), "batch Downloading file(s) from phone files=0 bytes=0");
  EXPECT_EQ(recorder.log[1], "counted files=4 bytes=8022") << log.toStdString();
  EXPECT_TRUE(log.contains("file Pictures/2005/Summer/c.mp3 10 10")) << log.toStdString();
  EXPECT_EQ(recorder.batchDone, 8022);
  EXPECT_EQ(recorder.log.last(), "end");
}

TEST_F(FolderTransferTest, EveryNestedFileGetsTheReplaceQuestion) {
  QDir(local.path()).mkpath("Pictures/2005");
  WriteLocal("Pictures/2005/b.jpg", "my own b");
  recorder.replaceAnswers = {ReplaceAnswer::Skip};
  const TransferOutcome outcome = Download({Folder("Pictures")});
  ASSERT_EQ(recorder.replaceQuestions.size(), 1);
  EXPECT_EQ(recorder.replaceQuestions[0].name, "Pictures/2005/b.jpg");
  EXPECT_FALSE(recorder.replaceQuestions[0].onPhone);
  EXPECT_EQ(ReadLocal("Pictures/2005/b.jpg"), "my own b");
  EXPECT_EQ(outcome.succeeded, 2);
  EXPECT_EQ(outcome.skipped, 1);
  EXPECT_EQ(ReadLocal("Pictures/2005/Summer/c.mp3"), Pattern(10, 3));
}

TEST_F(FolderTransferTest, UnsafeFolderNamesFromThePhoneAreSkippedAndNothingLeavesTheFolder) {
  // Pictures lists "..", a name with a slash and a plain folder, whose
  // files still come.
  QDir(root.path()).mkpath("Pictures/ok");
  WriteFile("Pictures/ok/x.jpg", "x");
  const std::string listing =
      "<?xml version=\"1.0\"?><folder-listing><parent-folder/>"
      "<folder name=\"..\"/><folder name=\"../../escape\"/><folder name=\"ok\"/>"
      "</folder-listing>";
  Bytes data(6 + listing.size());
  data[0] = 0x90;
  data[1] = static_cast<uint8_t>(data.size() >> 8);
  data[2] = static_cast<uint8_t>(data.size());
  data[3] = 0x48;
  data[4] = static_cast<uint8_t>((listing.size() + 3) >> 8);
  data[5] = static_cast<uint8_t>(listing.size() + 3);
  std::copy(listing.begin(), listing.end(), data.begin() + 6);
  sim->AddFault(Fault::Raw(data).On(0x83));
  sim->AddFault(Fault::Raw(ToBytes({0xA0, 0x00, 0x03})).On(0x83));

  const TransferOutcome outcome = Download({Folder("Pictures")});
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(outcome.failed, 2);
  // One message for all of them.
  ASSERT_EQ(user.messages.size(), 1) << Messages().toStdString();
  EXPECT_TRUE(user.messages[0].contains("Pictures/../../escape/")) << Messages().toStdString();
  EXPECT_EQ(Tree(local.path()),
            (QMap<QString, QByteArray>{
                {"Pictures/", {}}, {"Pictures/ok/", {}}, {"Pictures/ok/x.jpg", "x"}}));
  EXPECT_FALSE(QFileInfo::exists(QDir(local.path()).absoluteFilePath("../escape")));
  EXPECT_EQ(sim->CurrentFolder(), "/");
}

TEST_F(FolderTransferTest, ALocalLinkInTheFolderSPlaceIsNeverFollowed) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QFile::link(elsewhere.path(), local.filePath("Pictures")));
  const TransferOutcome outcome = Download({Folder("Pictures")});
  EXPECT_FALSE(outcome.AllSucceeded());
  EXPECT_EQ(outcome.succeeded, 0);
  EXPECT_TRUE(QDir(elsewhere.path()).isEmpty()) << "nothing was written through the link";
  ASSERT_FALSE(user.messages.isEmpty());
  EXPECT_TRUE(user.messages[0].contains(local.filePath("Pictures"))) << Messages().toStdString();
  EXPECT_TRUE(outcome.notDone.contains("Pictures/2005/b.jpg"));
}

TEST_F(FolderTransferTest, APhoneThatRefusesAFolderOrTheWayBackIsReported) {
  // Refused going into 2005 while walking: that folder is left out, the
  // rest arrives.
  sim->AddFault(Fault::AnswerCode(0xC3).On(kOpSetPath).Named("2005"));
  TransferOutcome outcome = Download({Folder("Pictures")});
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(outcome.failed, 1);
  EXPECT_EQ(outcome.notDone, QStringList{"Pictures/2005/"});
  EXPECT_FALSE(QFileInfo::exists(local.filePath("Pictures/2005")));
  EXPECT_EQ(sim->CurrentFolder(), "/");

  // Refused going back up: the batch stops and says the phone's folder is
  // unknown; nothing is reported done.
  QDir(local.path()).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(local.path()));
  user.messages.clear();
  sim->ClearFaults();
  // Into Pictures, 2005 and Summer, then up: refused.
  sim->AddFault(Fault::AnswerCode(0xC3).On(kOpSetPath).Skipping(3));
  outcome = Download({Folder("Pictures")});
  EXPECT_TRUE(outcome.folderLost);
  EXPECT_FALSE(outcome.AllSucceeded());
  EXPECT_EQ(outcome.succeeded, 0);
  EXPECT_TRUE(Tree(local.path()).isEmpty());
}

TEST_F(FolderTransferTest, AWalkWithoutEndStopsAtItsDepthBound) {
  QString deep = "Deep";
  for (int i = 0; i < kMaxFolderDepth + 2; ++i) deep += "/d";
  ASSERT_TRUE(QDir(root.path()).mkpath(deep));
  WriteFile("Deep/d/top.jpg", "top");
  const TransferOutcome outcome = Download({Folder("Deep")});
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(outcome.failed, 1);
  ASSERT_EQ(user.messages.size(), 1);
  EXPECT_TRUE(user.messages[0].contains("deep")) << Messages().toStdString();
  EXPECT_EQ(ReadLocal("Deep/d/top.jpg"), "top");
  EXPECT_EQ(sim->CurrentFolder(), "/");
}

TEST_F(FolderTransferTest, CancelWhileWalkingEndsTheBatchBackWhereItBegan) {
  int listings = 0;
  user.onPump = [&] {
    // The walk's second listing: raise Cancel as the window would.
    if (link.state.ListingLines && !link.state.ListingLines->isEmpty() && ++listings == 2)
      link.state.AbortRequested = true;
  };
  const TransferOutcome outcome = Download({Folder("Pictures")});
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(outcome.AllSucceeded());
  EXPECT_EQ(outcome.succeeded, 0);
  EXPECT_TRUE(Tree(local.path()).isEmpty());
  EXPECT_TRUE(link.state.IsConnected);
  EXPECT_EQ(sim->CurrentFolder(), "/");
  EXPECT_FALSE(link.state.AbortRequested);
}

// --- Upload.

class FolderUploadTest : public FolderTransferTest {
 protected:
  void SetUp() override {
    FolderTransferTest::SetUp();
    ASSERT_TRUE(source.isValid());
    QDir(source.path()).mkpath("Trip/Day 1/Empty");
    Put("Trip/a.jpg", Pattern(2500, 4));
    Put("Trip/notes.txt", "not a media file");
    Put("Trip/Day 1/b.mp3", Pattern(4100, 5));
  }
  void Put(const QString& relative, const QByteArray& content) {
    QFile file(source.filePath(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QMap<QString, QByteArray> PhoneTree(const QString& folder) {
    QMap<QString, QByteArray> tree;
    for (auto [path, content] : Tree(root.filePath(folder)).asKeyValueRange())
      tree.insert(folder + '/' + path, content);
    return tree;
  }
  QTemporaryDir source;
};

TEST_F(FolderUploadTest, ALocalFolderGoesUpWithItsSubFoldersMediaOrEveryFile) {
  const struct {
    const char* what;
    FolderFiles files;
    bool notes;
  } cases[] = {{"media files", FolderFiles::Media, false}, {"every file", FolderFiles::All, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(root.filePath("Trip")).removeRecursively();
    recorder.refreshes.clear();
    const TransferOutcome outcome =
        Upload({Row("hello.jpg", ""), Folder("Trip")}, source.path(), QStringList{}, c.files);
    EXPECT_EQ(outcome.failed, 1) << "hello.jpg is not in the source folder";
    EXPECT_EQ(outcome.succeeded, c.notes ? 3 : 2) << Messages().toStdString();
    QMap<QString, QByteArray> expected = {
        {"Trip/a.jpg", Pattern(2500, 4)},
        {"Trip/Day 1/", {}},
        {"Trip/Day 1/b.mp3", Pattern(4100, 5)},
        {"Trip/Day 1/Empty/", {}},
    };
    if (c.notes) expected.insert("Trip/notes.txt", "not a media file");
    EXPECT_EQ(PhoneTree("Trip"), expected);
    EXPECT_EQ(sim->CurrentFolder(), "/");
    // The phone list shows the folder the batch began in.
    ASSERT_EQ(recorder.refreshes.size(), 1);
    QStringList captions;
    for (const RemoteRow& row : recorder.refreshes[0]) captions.append(row.caption);
    EXPECT_TRUE(captions.contains("Trip"));
    user.messages.clear();
  }
}

TEST_F(FolderUploadTest, AFolderThePhoneHasIsListedSoNothingThereIsReplacedUnasked) {
  QDir(root.path()).mkpath("Trip/Day 1");
  WriteFile("Trip/Day 1/B.MP3", "the phone's own");
  recorder.replaceAnswers = {ReplaceAnswer::Skip};
  const TransferOutcome outcome = Upload({Folder("Trip")}, source.path());
  ASSERT_EQ(recorder.replaceQuestions.size(), 1);
  EXPECT_EQ(recorder.replaceQuestions[0].name, "Trip/Day 1/b.mp3");
  EXPECT_TRUE(recorder.replaceQuestions[0].onPhone);
  EXPECT_EQ(ReadPhone("Trip/Day 1/B.MP3"), "the phone's own");
  EXPECT_EQ(outcome.skipped, 1);
  EXPECT_EQ(outcome.succeeded, 1);

  // Without the phone's names (--overwrite) nothing is listed or asked.
  recorder.replaceQuestions.clear();
  sim->ClearReceived();
  EXPECT_TRUE(Upload({Folder("Trip")}, source.path(), std::nullopt).AllSucceeded())
      << Messages().toStdString();
  EXPECT_TRUE(recorder.replaceQuestions.isEmpty());
}

TEST_F(FolderUploadTest, ALinkLoopIsNotWalkedAndAnUnreadableFolderIsNamed) {
  ASSERT_TRUE(QFile::link(source.filePath("Trip"), source.filePath("Trip/Day 1/Back")));
  const TransferOutcome outcome = Upload({Folder("Trip")}, source.path());
  EXPECT_EQ(outcome.succeeded, 2);
  ASSERT_EQ(user.messages.size(), 1) << Messages().toStdString();
  EXPECT_TRUE(user.messages[0].contains("not followed")) << Messages().toStdString();
  EXPECT_FALSE(QFileInfo::exists(root.filePath("Trip/Day 1/Back")));

  user.messages.clear();
  EXPECT_FALSE(Upload({Folder("Missing")}, source.path()).AllSucceeded());
  ASSERT_EQ(user.messages.size(), 1);
  EXPECT_TRUE(user.messages[0].contains(source.filePath("Missing"))) << Messages().toStdString();
}

TEST_F(FolderUploadTest, APhoneThatWillNotMakeTheFolderGetsNothingOfIt) {
  WriteFile("Trip", "a file where the folder would go");
  const TransferOutcome outcome = Upload({Folder("Trip")}, source.path());
  EXPECT_EQ(outcome.succeeded, 0);
  EXPECT_GE(outcome.failed, 1);
  EXPECT_TRUE(outcome.notDone.contains("Trip/")) << outcome.notDone.join(", ").toStdString();
  EXPECT_EQ(ReadPhone("Trip"), "a file where the folder would go");
  EXPECT_EQ(sim->CurrentFolder(), "/");
}

TEST_F(FolderUploadTest, CancelWhileTheLocalFoldersAreReadSendsNothing) {
  recorder.onBatchStarted = [&] { link.state.AbortRequested = true; };
  const TransferOutcome outcome = Upload({Folder("Trip")}, source.path());
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_FALSE(outcome.AllSucceeded());
  EXPECT_EQ(outcome.notDone, QStringList{"Trip"});
  EXPECT_TRUE(sim->ReceivedPackets().empty());
  EXPECT_FALSE(recorder.log.join('\n').contains("counted"));
  EXPECT_FALSE(link.state.AbortRequested);
}

TEST_F(FolderTransferTest, MakeRemoteFolderRefusesNamesThatLeadElsewhere) {
  for (const char* name : {"", ".", "..", "a/b", "a\\b"}) {
    SCOPED_TRACE(name);
    user.messages.clear();
    EXPECT_EQ(MakeRemoteFolder(link, QString::fromLatin1(name)), FolderMade::Refused);
    EXPECT_EQ(user.messages.size(), 1);
  }
  EXPECT_TRUE(sim->ReceivedPackets().empty());
}

TEST_F(FolderTransferTest, MakeRemoteFolderMakesAndReturns) {
  ASSERT_TRUE(ChangeRemoteFolder(link, "Pictures"));
  EXPECT_EQ(MakeRemoteFolder(link, "New"), FolderMade::Made);
  EXPECT_TRUE(QFileInfo(root.filePath("Pictures/New")).isDir());
  EXPECT_EQ(sim->CurrentFolder(), "/Pictures");
  // One that is there is entered and left; a file of the name is refused.
  EXPECT_EQ(MakeRemoteFolder(link, "New"), FolderMade::Made);
  WriteFile("Pictures/file", "x");
  EXPECT_EQ(MakeRemoteFolder(link, "file"), FolderMade::Refused);
  EXPECT_EQ(sim->CurrentFolder(), "/Pictures");
  EXPECT_EQ(user.messages, QStringList{ResponseCodeMessage(0xC3)});

  // A phone that will not go back out leaves its place unknown, and says so.
  user.messages.clear();
  sim->AddFault(Fault::AnswerCode(0xC3).On(kOpSetPath).Skipping(1));
  EXPECT_EQ(MakeRemoteFolder(link, "Other"), FolderMade::PlaceUnknown);
  EXPECT_EQ(sim->CurrentFolder(), "/Pictures/Other");
  ASSERT_EQ(user.messages.size(), 2);
  EXPECT_TRUE(user.messages[1].contains("not known")) << Messages().toStdString();
}

// --- A broken, cancelled or hostile batch.

// The phone goes silent while its folders are walked, and the session ends:
// nothing was downloaded, so the batch must not report success.
TEST_F(FolderTransferTest, APhoneLostWhileWalkingIsNoSuccess) {
  sim->AddFault(Fault::NoAnswer().On(0x83).Always());
  sim->AddFault(Fault::NoAnswer().On(0xFF).Always());
  const TransferOutcome outcome = Download({Folder("Pictures")});
  ASSERT_FALSE(link.state.IsConnected);
  EXPECT_FALSE(outcome.AllSucceeded());
  EXPECT_TRUE(outcome.notDone.contains("Pictures")) << outcome.notDone.join(", ").toStdString();
}

// Cancel pressed as the phone enters a folder (the SETPATH was answered):
// the phone must end where the batch began, or the outcome must say it
// did not.
TEST_F(FolderTransferTest, CancelAsThePhoneEntersAFolderOnTheWalk) {
  bool fired = false;
  user.onPump = [&] {
    if (!fired && sim->CurrentFolder() == "/Pictures") {
      fired = true;
      link.state.AbortRequested = true;
    }
  };
  const TransferOutcome outcome = Download({Folder("Pictures")});
  ASSERT_TRUE(fired);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(link.state.IsConnected);
  EXPECT_TRUE(sim->CurrentFolder() == "/" || outcome.folderLost) << sim->CurrentFolder();
}

// Cancel pressed while the walk goes back up out of 2005 (which cannot be
// cancelled): the walk then enters the next folder, Empty, and stays there.
TEST_F(FolderTransferTest, CancelWhileTheWalkGoesUpThenEntersTheNextFolder) {
  std::string before = "/";
  bool fired = false;
  user.onPump = [&] {
    const std::string now = sim->CurrentFolder();
    if (!fired && before == "/Pictures/2005" && now == "/Pictures") {
      fired = true;
      link.state.AbortRequested = true;
    }
    before = now;
  };
  const TransferOutcome outcome = Download({Folder("Pictures")});
  ASSERT_TRUE(fired);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(sim->CurrentFolder() == "/" || outcome.folderLost) << sim->CurrentFolder();
}

// The local folder the batch made is swapped for a link while the phone
// works: nothing may be written through it.
TEST_F(FolderTransferTest, AFolderSwappedForALinkMidBatchIsNotWrittenThrough) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  bool swapped = false;
  user.onPump = [&] {
    const QFileInfo made(local.filePath("Pictures"));
    if (swapped || !made.isDir() || made.isSymLink()) return;
    swapped = QDir(local.path()).rename("Pictures", "Moved") &&
              QFile::link(elsewhere.path(), local.filePath("Pictures"));
  };
  Download({Folder("Pictures")});
  ASSERT_TRUE(swapped);
  EXPECT_TRUE(
      QDir(elsewhere.path()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
      << QDir(elsewhere.path())
             .entryList(QDir::AllEntries | QDir::NoDotAndDotDot)
             .join(", ")
             .toStdString();
}

// Cancel pressed as the phone enters (and makes) the folder of an upload.
TEST_F(FolderUploadTest, CancelAsThePhoneMakesTheFolderLeavesItWhereItBegan) {
  bool fired = false;
  user.onPump = [&] {
    if (!fired && sim->CurrentFolder() == "/Trip") {
      fired = true;
      link.state.AbortRequested = true;
    }
  };
  const TransferOutcome outcome = Upload({Folder("Trip")}, source.path());
  ASSERT_TRUE(fired);
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_TRUE(link.state.IsConnected);
  EXPECT_TRUE(sim->CurrentFolder() == "/" || outcome.folderLost) << sim->CurrentFolder();
  // The list fetched afterwards shows the folder the phone is in.
  for (const auto& rows : recorder.refreshes) {
    QStringList captions;
    for (const RemoteRow& row : rows) captions.append(row.caption);
    EXPECT_TRUE(captions.contains("Trip")) << captions.join(", ").toStdString();
  }
}

// A slow phone answers the walk's SETPATH into 2005 after the answer wait:
// it went in all the same. Its place is then unknown, and must be reported.
TEST_F(FolderTransferTest, ASetPathAnsweredTooLateLeavesThePlaceUnknown) {
  sim->AddFault(Fault::Late(Pacing::Scaled(link.AnswerWaitMs() + link.state.PhoneDelay) +
                            std::chrono::milliseconds(100))
                    .On(kOpSetPath)
                    .Named("2005"));
  const TransferOutcome outcome = Download({Folder("Pictures")});
  EXPECT_FALSE(outcome.AllSucceeded());
  EXPECT_TRUE(sim->CurrentFolder() == "/" || outcome.folderLost) << sim->CurrentFolder();
}

// A slow phone answers the SETPATH into Trip after the answer wait: it went
// in all the same. The next row, a file of the starting folder, must not
// land in Trip, over the phone's own file of that name, unasked.
TEST_F(FolderUploadTest, ALateSetPathSendsTheNextFileIntoTheWrongFolderUnasked) {
  QDir(root.path()).mkpath("Trip");
  WriteFile("Trip/x.jpg", "the phone's own");
  Put("x.jpg", "mine");
  sim->AddFault(Fault::Late(Pacing::Scaled(link.AnswerWaitMs() + link.state.PhoneDelay) +
                            std::chrono::milliseconds(100))
                    .On(kOpSetPath)
                    .Named("Trip"));
  const TransferOutcome outcome = Upload({Folder("Trip"), Row("x.jpg", "4")}, source.path());
  EXPECT_FALSE(outcome.AllSucceeded());
  EXPECT_EQ(ReadPhone("Trip/x.jpg"), "the phone's own");
  EXPECT_TRUE(sim->CurrentFolder() == "/" || outcome.folderLost) << sim->CurrentFolder();
}

// The same on the way down: after a late answer into Pictures the next row,
// hello.txt of the starting folder, is fetched from Pictures instead.
TEST_F(FolderTransferTest, ALateSetPathFetchesTheNextFileFromTheWrongFolder) {
  WriteFile("Pictures/hello.txt", "Pictures' own");
  sim->AddFault(Fault::Late(Pacing::Scaled(link.AnswerWaitMs() + link.state.PhoneDelay) +
                            std::chrono::milliseconds(100))
                    .On(kOpSetPath)
                    .Named("Pictures"));
  const TransferOutcome outcome = Download({Folder("Pictures"), Row("hello.txt", "12")});
  EXPECT_FALSE(outcome.AllSucceeded());
  EXPECT_NE(ReadLocal("hello.txt"), "Pictures' own");
  EXPECT_TRUE(sim->CurrentFolder() == "/" || outcome.folderLost) << sim->CurrentFolder();
}

// A folder the download made is swapped for a link once a folder inside
// it was made too: the folder times set at the end never reach through it.
TEST_F(FolderTransferTest, FolderTimesAreNeverSetThroughASwappedFolder) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(QDir(elsewhere.path()).mkdir("2005"));
  const QDateTime before = QFileInfo(elsewhere.filePath("2005")).lastModified();
  bool swapped = false;
  user.onPump = [&] {
    if (swapped || !QFileInfo(local.filePath("Pictures/2005")).isDir()) return;
    swapped = QDir(local.path()).rename("Pictures", "Moved") &&
              QFile::link(elsewhere.path(), local.filePath("Pictures"));
  };
  Download({Folder("Pictures")});
  ASSERT_TRUE(swapped);
  EXPECT_EQ(QFileInfo(elsewhere.filePath("2005")).lastModified(), before);
}

}  // namespace

// A folder handed over by a path that ends in ".." (a dropped URL such as
// file:///home/u/Trip/Day%201/..) is named ".." and must not take the phone
// to its parent: nothing may land outside the phone's current folder, and
// the phone must end where the batch began.
TEST_F(FolderUploadTest, AFolderNamedDotDotNeverLeavesThePhonesFolder) {
  ASSERT_TRUE(ChangeRemoteFolder(link, "Pictures"));
  ASSERT_TRUE(ChangeRemoteFolder(link, "2005"));
  ASSERT_EQ(sim->CurrentFolder(), "/Pictures/2005");
  const TransferOutcome outcome =
      Upload({Folder("..")}, source.filePath("Trip/Day 1"), QStringList{});
  EXPECT_FALSE(outcome.AllSucceeded());
  EXPECT_EQ(outcome.notDone, QStringList{"../"});
  EXPECT_EQ(ReadPhone("Pictures/a.jpg"), Pattern(3000, 1))
      << "Trip's a.jpg went into the phone's parent folder";
  EXPECT_FALSE(QFileInfo(root.filePath("Pictures/Day 1")).isDir())
      << "a sub-folder was made in the phone's parent folder";
  EXPECT_EQ(sim->CurrentFolder(), "/Pictures/2005")
      << "the phone did not end where the batch began; the window believes it did";
}

// The local list never shows hidden files and the tree never shows folders
// whose names begin with "."; a folder's upload sends the media files the
// list would show, so neither goes to the phone.
TEST_F(FolderUploadTest, AFolderUploadSendsNoHiddenFilesOrFolders) {
  Put("Trip/.secret.jpg", "hidden");
  ASSERT_TRUE(QDir(source.path()).mkpath("Trip/.thumbnails"));
  Put("Trip/.thumbnails/t.jpg", "thumb");
  const TransferOutcome outcome = Upload({Folder("Trip")}, source.path());
  EXPECT_EQ(outcome.succeeded, 2) << Messages().toStdString();
  EXPECT_FALSE(QFile::exists(root.filePath("Trip/.secret.jpg")));
  EXPECT_FALSE(QFileInfo::exists(root.filePath("Trip/.thumbnails")));
}

// A link inside the folder that leads out of it (to the user's home, say)
// is not followed: nothing there goes to the phone.
TEST_F(FolderUploadTest, ALinkOutOfTheFolderIsNotFollowed) {
  QTemporaryDir elsewhere;
  ASSERT_TRUE(elsewhere.isValid());
  QFile outside(elsewhere.filePath("private.jpg"));
  ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
  outside.write("not for the phone");
  outside.close();
  ASSERT_TRUE(QFile::link(elsewhere.path(), source.filePath("Trip/Out")));
  const TransferOutcome outcome = Upload({Folder("Trip")}, source.path());
  EXPECT_EQ(outcome.succeeded, 2);
  EXPECT_FALSE(QFile::exists(root.filePath("Trip/Out/private.jpg")))
      << "a file outside the chosen folder was sent to the phone";
  ASSERT_EQ(user.messages.size(), 1) << Messages().toStdString();
  EXPECT_TRUE(user.messages[0].contains(source.filePath("Trip/Out"))) << Messages().toStdString();
}
