// SPDX-License-Identifier: GPL-3.0-or-later
// A file that would replace one of its name, in the local folder (download)
// or in the phone's folder (upload), goes only with the user's word; every
// answer of the question against a real batch.
#include "TransferFixture.h"

using namespace telefilo;

namespace {

using Answers = std::deque<ReplaceAnswer>;

class ReplaceTest : public TransferFixture {
 protected:
  void SetUp() override {
    TransferFixture::SetUp();
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
      WriteFile(QString::fromLatin1(name), QByteArray("phone ") + name);
  }
  // The named GETs (0x03) or first PUT packets (0x02) the phone received:
  // one a file (a GET's continue and a PUT's later packets carry no name).
  int Requests(uint8_t opcode) const {
    int count = 0;
    for (const Bytes& packet : sim->ReceivedPackets()) {
      const bool named = packet.size() > 8 && packet[3] == 0xCB &&
                         (packet[8] == 0x01 || (packet.size() > 13 && packet[13] == 0x01));
      count += (packet[0] & 0x7F) == opcode && named;
    }
    return count;
  }
};

TEST_F(ReplaceTest, DownloadOntoLocalFilesAsksAndFollowsEachAnswer) {
  const struct {
    const char* what;
    Answers answers;
    int questions;
    bool aReplaced, bReplaced, cArrived, cancelled;
    int skipped;
  } cases[] = {
      {"replace each",
       {ReplaceAnswer::Replace, ReplaceAnswer::Replace},
       2,
       true,
       true,
       true,
       false,
       0},
      {"skip then replace",
       {ReplaceAnswer::Skip, ReplaceAnswer::Replace},
       2,
       false,
       true,
       true,
       false,
       1},
      {"replace all", {ReplaceAnswer::ReplaceAll}, 1, true, true, true, false, 0},
      {"skip all", {ReplaceAnswer::SkipAll}, 1, false, false, true, false, 2},
      {"cancel", {ReplaceAnswer::Cancel}, 1, false, false, false, true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(local.filePath("c.txt"));
    WriteLocal("a.txt", "mine a");
    WriteLocal("b.txt", "mine b");
    recorder.replaceQuestions.clear();
    recorder.replaceAnswers = c.answers;
    sim->ClearReceived();

    const TransferOutcome outcome = DownloadFiles(
        link, recorder, {Row("a.txt", "12"), Row("b.txt", "12"), Row("c.txt", "12")}, local.path());
    ASSERT_EQ(recorder.replaceQuestions.size(), c.questions);
    EXPECT_EQ(recorder.replaceQuestions[0].name, "a.txt");
    EXPECT_FALSE(recorder.replaceQuestions[0].onPhone);
    EXPECT_EQ(recorder.replaceQuestions[0].text,
              "The local folder already holds a file named \"a.txt\". Replace it with the one "
              "from the phone?");
    EXPECT_EQ(ReadLocal("a.txt"), c.aReplaced ? "phone a.txt" : "mine a");
    EXPECT_EQ(ReadLocal("b.txt"), c.bReplaced ? "phone b.txt" : "mine b");
    EXPECT_EQ(ReadLocal("c.txt"), c.cArrived ? "phone c.txt" : "<missing>");
    EXPECT_EQ(outcome.cancelled, c.cancelled);
    EXPECT_EQ(outcome.skipped, c.skipped);
    EXPECT_FALSE(outcome.AllSucceeded() && c.skipped > 0) << "a skip is not all done";
    // A file left alone is not even asked for.
    EXPECT_EQ(Requests(0x03), int(c.aReplaced) + int(c.bReplaced) + int(c.cArrived));
    EXPECT_TRUE(link.state.IsConnected);
  }
}

TEST_F(ReplaceTest, UploadOntoPhoneNamesAsksAndFollowsEachAnswer) {
  const struct {
    const char* what;
    Answers answers;
    bool aReplaced, cSent, cancelled;
  } cases[] = {
      {"replace", {ReplaceAnswer::Replace}, true, true, false},
      {"skip", {ReplaceAnswer::Skip}, false, true, false},
      {"cancel", {ReplaceAnswer::Cancel}, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile("a.txt", "phone a.txt");
    QFile::remove(root.filePath("new.txt"));
    WriteLocal("a.txt", "mine a");
    WriteLocal("new.txt", "mine new");
    recorder.replaceQuestions.clear();
    recorder.replaceAnswers = c.answers;
    sim->ClearReceived();

    // The phone's list names it in capitals: its file system takes either.
    const TransferOutcome outcome =
        UploadFiles(link, recorder, {Row("a.txt", "6"), Row("new.txt", "8")}, local.path(), {},
                    QStringList{"A.TXT", "b.txt", "c.txt"});
    ASSERT_EQ(recorder.replaceQuestions.size(), 1);
    EXPECT_TRUE(recorder.replaceQuestions[0].onPhone);
    EXPECT_EQ(recorder.replaceQuestions[0].text,
              "The phone's folder already holds a file named \"a.txt\". Replace it with the one "
              "you are sending?");
    EXPECT_EQ(ReadPhone("a.txt"), c.aReplaced ? "mine a" : "phone a.txt");
    EXPECT_EQ(ReadPhone("new.txt"), c.cSent ? "mine new" : "<missing>");
    EXPECT_EQ(outcome.cancelled, c.cancelled);
    EXPECT_EQ(Requests(0x02), int(c.aReplaced) + int(c.cSent));
  }
}

TEST_F(ReplaceTest, UploadWithoutThePhonesNamesAndANameSentTwiceInOneBatch) {
  // Without the phone's list nothing is asked (the command line's --overwrite).
  WriteLocal("a.txt", "mine a");
  UploadFiles(link, recorder, {Row("a.txt", "6")}, local.path());
  EXPECT_TRUE(recorder.replaceQuestions.isEmpty());
  EXPECT_EQ(ReadPhone("a.txt"), "mine a");

  // Two long names shortened alike: the second would replace the first.
  const QString first = QString(40, 'x') + "1.txt";
  const QString second = QString(40, 'x') + "2.txt";
  WriteLocal(first, "one");
  WriteLocal(second, "two");
  recorder.replaceAnswers = {ReplaceAnswer::Skip};
  UploadFiles(link, recorder, {Row(first, "3"), Row(second, "3")}, local.path(), {},
              QStringList{"a.txt"});
  ASSERT_EQ(recorder.replaceQuestions.size(), 1);
  EXPECT_EQ(ReadPhone(ProposedUploadName(first)), "one");
}

TEST_F(ReplaceTest, AFileThatAppearsWhileTheDownloadRunsIsKept) {
  // No file of the name when the download begins; one is written while the
  // phone sends: the user was never asked, so it stays.
  bool written = false;
  user.onPump = [&] {
    if (written || !link.state.ReceivingToFile) return;
    WriteLocal("a.txt", "written meanwhile");
    written = true;
  };
  const TransferOutcome outcome =
      DownloadFiles(link, recorder, {Row("a.txt", "12"), Row("b.txt", "12")}, local.path());
  ASSERT_TRUE(written);
  EXPECT_EQ(ReadLocal("a.txt"), "written meanwhile");
  EXPECT_EQ(ReadLocal("b.txt"), "phone b.txt");
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(outcome.failed, 1);
  EXPECT_EQ(outcome.notDone, QStringList{"a.txt"});
  ASSERT_EQ(user.messages.size(), 1);
  EXPECT_TRUE(user.messages[0].contains("appeared")) << user.messages[0].toStdString();
  EXPECT_EQ(LocalEntries(), (QStringList{"a.txt", "b.txt"})) << "no temporary file is left";
}

}  // namespace
