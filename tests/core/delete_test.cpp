// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransferFixture.h"

using namespace telefilo;
using telefilo::sim::Fault;

namespace {

// Builds the exact request a delete of `name` must produce, so the tests compare whole packets
// rather than only their first byte.
Bytes DeleteOf(const std::string& name) { return NamedRequest(0x82, name); }

// Each test starts with three phone files whose contents equal their names, so reading a file back
// afterwards shows whether it survived.
class DeleteTest : public TransferFixture {
 protected:
  void SetUp() override {
    TransferFixture::SetUp();
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(name, name);
  }
  // Rows in display order a, b, c; the tests rely on these being indices 0, 1 and 2 when they
  // check which rows were removed.
  QList<TransferRow> Rows() const { return {Row("a.txt"), Row("b.txt"), Row("c.txt")}; }
  // Keeps only the packets whose first byte matches a delete request, in the order the simulated
  // phone received them, so confirmation and listing traffic is left out.
  std::vector<Bytes> Deletes() const {
    std::vector<Bytes> deletes;
    for (const Bytes& packet : sim->ReceivedPackets())
      if (packet[0] == 0x82) deletes.push_back(packet);
    return deletes;
  }
};

// Rows go from the last to the first: c.txt (index 2), then b.txt (1), then a.txt (0). Removing
// the bottom row first keeps the indices of the rows still to be removed valid. After one question
// and the deletes, the folder is listed once afresh.
TEST_F(DeleteTest, DeletesFromTheBottomUpThenListsAnew) {
  const TransferOutcome outcome = DeleteFiles(link, recorder, Rows());
  EXPECT_TRUE(outcome.AllSucceeded());
  ASSERT_EQ(recorder.questions.size(), 1);
  EXPECT_EQ(recorder.questions[0].kind, TransferQuestion::DeleteFiles);
  EXPECT_EQ(recorder.questions[0].text, "Delete file(s) from remote device???");
  EXPECT_EQ(Deletes(),
            (std::vector<Bytes>{DeleteOf("c.txt"), DeleteOf("b.txt"), DeleteOf("a.txt")}));
  EXPECT_EQ(recorder.deleted, (std::vector<int>{2, 1, 0}));
  ASSERT_EQ(recorder.refreshes.size(), 1);
  QStringList listed;
  for (const RemoteRow& row : recorder.refreshes[0]) listed.append(row.caption);
  // The fresh listing holds only what the fixture's phone had besides the three deleted files.
  EXPECT_EQ(listed, (QStringList{"Pictures", "Ring tones", "hello.txt"}));
  EXPECT_EQ(ReadPhone("a.txt"), "<missing>");
  EXPECT_TRUE(recorder.log.isEmpty()) << "no progress window";
}

TEST_F(DeleteTest, NoSendsNothing) {
  // The confirmation is answered no, so the command reports that it never started.
  recorder.answers = {false};
  EXPECT_FALSE(DeleteFiles(link, recorder, Rows()).started);
  EXPECT_TRUE(sim->ReceivedPackets().empty());
  EXPECT_TRUE(recorder.deleted.empty());
  EXPECT_TRUE(recorder.refreshes.isEmpty());
}

TEST_F(DeleteTest, FirstFailureEndsTheCommandWithoutRefresh) {
  // Only the b.txt delete, the second one sent, gets the error answer; c.txt is already gone by
  // then.
  sim->AddFault(Fault::AnswerCode(0xC3).On(kOpPutFinal).Named("b.txt"));
  const TransferOutcome outcome = DeleteFiles(link, recorder, Rows());
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(outcome.failed, 1);
  EXPECT_EQ(user.messages, QStringList{ResponseCodeMessage(0xC3)});
  // The a.txt delete is never sent after the failure, which is why one file counts as failed
  // rather than two.
  EXPECT_EQ(Deletes(), (std::vector<Bytes>{DeleteOf("c.txt"), DeleteOf("b.txt")}));
  EXPECT_EQ(recorder.deleted, std::vector<int>{2}) << "the lowest row is gone, the other two stay";
  EXPECT_TRUE(recorder.refreshes.isEmpty());
  EXPECT_EQ(ReadPhone("a.txt"), "a.txt");
  EXPECT_EQ(ReadPhone("b.txt"), "b.txt");
}

// An empty selection is reported even while disconnected, and the connection is checked before any
// folder test, so each case yields exactly one message.
TEST_F(DeleteTest, ChecksComeInOrderAndOnlyTheFirstRowIsTestedForAFolder) {
  const TransferRow folder = Row("Ring tones", "", kFolderImage);
  struct Case {
    const char* name;
    QList<TransferRow> rows;
    bool connected;
    QString message;
  } cases[] = {
      {"nothing selected", {}, false, "Nothing selected."},
      {"not connected", {Row("a.txt")}, false, "No connection with phone."},
      {"folder first", {folder, Row("a.txt")}, true, "Folder deleting not supported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared per case so each comparison sees only that case's message.
    recorder.commandMessages.clear();
    link.state.IsConnected = c.connected;
    EXPECT_FALSE(DeleteFiles(link, recorder, c.rows).started);
    EXPECT_EQ(recorder.commandMessages, QStringList{c.message});
  }
  link.state.IsConnected = true;
  // None of the refused commands sent a packet or asked the user anything.
  EXPECT_TRUE(sim->ReceivedPackets().empty());
  EXPECT_TRUE(recorder.questions.isEmpty());

  // A folder below a file gets a delete like a file; an empty folder goes.
  DeleteFiles(link, recorder, {Row("a.txt"), folder});
  // Bottom-up order again: the folder, being the second row, is deleted first.
  EXPECT_EQ(Deletes(), (std::vector<Bytes>{NamedRequest(0x82, "Ring tones"), DeleteOf("a.txt")}));
  EXPECT_FALSE(QFileInfo::exists(root.filePath("Ring tones")));
}

}  // namespace
