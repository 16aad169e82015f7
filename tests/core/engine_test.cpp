// SPDX-License-Identifier: GPL-3.0-or-later
#include <QTemporaryFile>
#include <atomic>
#include <chrono>
#include <thread>

#include "PhoneFixture.h"
#include "RawPty.h"
#include "RemoteNavigation.h"
#include "RemoteRequests.h"

using namespace telefilo;
using telefilo::sim::Fault;

namespace {

// The continue request the engine sends for each further packet: an opcode and a 16-bit total
// length of 3, so it carries no headers; the tests compare sent packets against it byte for byte.
const Bytes kContinue = ToBytes({0x83, 0x00, 0x03});
const Bytes kAbort = ToBytes({0xFF, 0x00, 0x03});

// Connects in SetUp, so every test begins on a live link and the packets recorded by the simulator
// start with the test's own request.
class EngineTest : public PhoneFixture {
 protected:
  void SetUp() override {
    PhoneFixture::SetUp();
    Connect();
  }

  // Copies the packet a Build or Load call left in PacketBuffer, cut to the 16-bit length at
  // offset 1, which counts the whole packet from its opcode. It must run before Transact, which
  // reuses the same buffer for answers.
  Bytes Request() const {
    const auto& buffer = link.state.PacketBuffer;
    return Bytes(buffer.begin(), buffer.begin() + ReadU16(buffer.data() + 1));
  }

  // Every packet the phone received since the connect.
  std::vector<Bytes> Sent() const { return sim->ReceivedPackets(); }

  // Points the engine's own QFile at the temporary file's path and runs one transaction with
  // ReceivingToFile set. The temporary file is closed first and reopened afterwards, so its
  // contents are read back only after the engine's handle has been closed.
  QByteArray DownloadInto(const QString& remote, QTemporaryFile& file) {
    LoadFileGet(remote);
    link.state.ReceivingToFile = true;
    file.close();
    link.state.TransferFile.setFileName(file.fileName());
    EXPECT_TRUE(link.state.TransferFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    lastResult = link.Transact();
    link.state.TransferFile.close();
    // Cleared again so a later request in the same test stores its answers the usual way, not into
    // the file.
    link.state.ReceivingToFile = false;
    file.open();
    file.seek(0);
    return file.readAll();
  }

  // Transact's result from the last DownloadInto, whose own return value is the file's contents.
  bool lastResult = false;
};

TEST_F(EngineTest, ManyPacketFileGetStoresEveryByteAndAsksForEachPacket) {
  QByteArray content;
  // Varied bytes rather than one repeated value, so a packet written out of order changes the
  // comparison.
  for (int i = 0; i < 3000; ++i) content.append(static_cast<char>(i * 7));
  WriteFile(QStringLiteral("photo.jpg"), content);
  sim->SetMaxPacket(1024);  // 1018 data bytes an answer: three data packets

  QTemporaryFile local;
  ASSERT_TRUE(local.open());
  // Built here only to capture the GET packet; DownloadInto builds the same packet again before
  // sending it.
  LoadFileGet(QStringLiteral("photo.jpg"));
  const Bytes get = Request();
  EXPECT_EQ(DownloadInto(QStringLiteral("photo.jpg"), local), content);
  EXPECT_TRUE(lastResult);
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
  EXPECT_EQ(user.fileBytes, content.size());
  // The progress sees each answer's rest: its data plus the Body header.
  EXPECT_EQ(user.packetSizes, (std::vector<int>{1021, 1021, 967}));
  // The GET draws the first data answer, and each of the three data answers draws one continue;
  // the third continue gets the final answer.
  EXPECT_EQ(Sent(), (std::vector<Bytes>{get, kContinue, kContinue, kContinue}));
}

TEST_F(EngineTest, StandardServerGetKeepsTheDataAfterALengthHeaderAndInTheFinalAnswer) {
  const QByteArray content(2500, 'q');
  WriteFile(QStringLiteral("tone.mid"), content);
  sim->SetStandardStyle(true);
  sim->SetMaxPacket(1024);
  QTemporaryFile local;
  ASSERT_TRUE(local.open());
  EXPECT_EQ(DownloadInto(QStringLiteral("tone.mid"), local), content);
  EXPECT_TRUE(lastResult);

  // A small file arrives whole in a single final answer.
  WriteFile(QStringLiteral("small.txt"), "tiny");
  // The same temporary file is reused; DownloadInto truncates it, so getting exactly "tiny" back
  // shows none of the 2500 bytes are left.
  EXPECT_EQ(DownloadInto(QStringLiteral("small.txt"), local), QByteArray("tiny"));
}

TEST_F(EngineTest, ListingGetStoresOneLinePerAnswerWithoutControlBytes) {
  sim->SetMaxPacket(64);
  BuildFolderListingGet(link.state);
  EXPECT_TRUE(link.Transact());
  const QStringList& lines = *link.state.ListingLines;
  ASSERT_GT(lines.size(), 3);
  for (const QString& line : lines) {
    // 64 minus the 3-byte packet head and the 3-byte Body header leaves at most 58 characters for
    // a line.
    EXPECT_LE(line.size(), 64 - 6);
    // Every code point above 31 means no control byte from the answer reached a line.
    for (QChar c : line) EXPECT_GT(c.unicode(), 31);
  }
  EXPECT_TRUE(lines.join(QString()).contains(QLatin1String("name=\"hello.txt\"")));
  // One GET, then one continue for every data answer.
  const auto sent = Sent();
  // The GET plus one continue per stored line, because each data answer gives exactly one line.
  EXPECT_EQ(sent.size(), static_cast<size_t>(lines.size()) + 1);
  EXPECT_EQ(sent.back(), kContinue);
}

TEST_F(EngineTest, NotFinalContinueAndSuccessAskForTheNextPacket) {
  for (int code : {0x10, 0x20}) {
    sim->ClearReceived();
    // Declared length 5: the head plus two bytes of rest (0xAB 0xCD), which must be consumed
    // without being taken as a header that ends the request.
    sim->AddFault(Fault::Raw(ToBytes({code, 0x00, 0x05, 0xAB, 0xCD})).On(kOpSetPath));
    // The simulator matches the continue packet as a GET, so this final SUCCESS answers it and
    // ends the loop.
    sim->AddFault(Fault::Raw(ToBytes({0xA0, 0x00, 0x03})).On(kOpGet));
    BuildSetPathRoot(link.state);
    const Bytes setPath = Request();
    EXPECT_TRUE(link.Transact());
    EXPECT_EQ(Sent(), (std::vector<Bytes>{setPath, kContinue})) << code;
  }
  EXPECT_TRUE(user.messages.isEmpty());
}

TEST_F(EngineTest, EachErrorCodeShowsItsMessageAndEndsAtOnce) {
  for (int code : {0xB4, 0xC0, 0xC1, 0xC3, 0xC4, 0xC8, 0xCD, 0xCF}) {
    user.messages.clear();
    // Snapshot of the pump count: an unchanged count afterwards shows no event handling ran once
    // the error answer arrived.
    const int pumps = user.pumps;
    sim->AddFault(Fault::AnswerCode(static_cast<uint8_t>(code)).On(kOpGet));
    BuildFolderListingGet(link.state);
    EXPECT_FALSE(link.Transact());
    EXPECT_EQ(user.messages, QStringList{ResponseCodeMessage(static_cast<uint8_t>(code))});
    EXPECT_EQ(user.pumps, pumps) << "messages are not handled after an error answer";
  }
}

TEST_F(EngineTest, MissingCutShortAndUnlistedAnswers) {
  struct Case {
    const char* what;
    Fault fault;
    bool result;
    QStringList messages;
    int leftWaiting;
  };
  const Case cases[] = {
      {"no answer", Fault::NoAnswer(), false, {kNoAnswer}, 0},
      {"a head cut after its code", Fault::Raw(ToBytes({0xA0})), false, {kShortHead, kNoAnswer}, 0},
      // What is left of it goes while the link waits for the line to
      // go quiet, so no later request can take it for its answer.
      {"an unlisted code",
       Fault::Raw(ToBytes({0xD0, 0x00, 0x03})),
       false,
       {kShortHead, kNoAnswer},
       0},
      {"unlisted bytes before a valid head",
       Fault::Prefix(ToBytes({0x55, 0xD0, 0x66})),
       true,
       {},
       0},
      {"a length below 3 counts as 3", Fault::Raw(ToBytes({0xA0, 0x00, 0x01})), true, {}, 0},
  };
  for (const Case& c : cases) {
    user.messages.clear();
    // c is const here, so the fault is copied to take the On call.
    Fault fault = c.fault;
    sim->AddFault(fault.On(kOpSetPath));
    BuildSetPathRoot(link.state);
    EXPECT_EQ(link.Transact(), c.result) << c.what;
    EXPECT_EQ(user.messages, c.messages) << c.what;
    // Zero means every byte of the answer, including any cut-off rest, was read off the port
    // before Transact returned.
    EXPECT_EQ(link.port.PortReceivedCount(), c.leftWaiting) << c.what;
    uint8_t drop[8];
    // Drains up to 8 leftover bytes even when the check above failed, so one case's debris cannot
    // become the next case's answer.
    link.port.PortRead(drop, sizeof drop);
  }
}

TEST_F(EngineTest, CancelSendsAbortAndFailsAlsoAfterTheFinalAnswer) {
  WriteFile(QStringLiteral("big.bin"), QByteArray(5000, 'b'));
  sim->SetMaxPacket(1024);
  // The first pump during the transfer sets the cancel flag, so only the GET is sent before the
  // engine stops.
  user.onPump = [this] { link.state.AbortRequested = true; };
  QTemporaryFile local;
  ASSERT_TRUE(local.open());
  LoadFileGet(QStringLiteral("big.bin"));
  const Bytes get = Request();
  DownloadInto(QStringLiteral("big.bin"), local);
  EXPECT_FALSE(lastResult);
  // The simulator records packets on its own side of the line, so the ABORT may land after
  // Transact has returned.
  ASSERT_TRUE(sim->WaitForPackets(2, std::chrono::seconds(2)));
  EXPECT_EQ(Sent(), (std::vector<Bytes>{get, kAbort}));
  EXPECT_TRUE(link.state.AbortRequested) << "the engine leaves the flag to its caller";

  // A single-answer request: the Cancel seen after its final answer still counts.
  sim->ClearReceived();
  BuildSetPathRoot(link.state);
  const Bytes setPath = Request();
  // The flag is still set from the download, so this single-answer request fails, and an ABORT
  // follows its final answer.
  EXPECT_FALSE(link.Transact());
  ASSERT_TRUE(sim->WaitForPackets(2, std::chrono::seconds(2)));
  EXPECT_EQ(Sent(), (std::vector<Bytes>{setPath, kAbort}));
}

TEST_F(EngineTest, UploadPendingReturnsAfterEachAnswerWithoutAskingForMore) {
  // Builds a PUT by hand: opcode, a length filled in at the end, and on the first part a five-byte
  // header, the name and a four-byte header holding 6, the size of both parts. Then comes a Body
  // or end-of-body header whose length counts its own 3 bytes.
  auto loadPut = [this](uint8_t opcode, const QByteArray& data, bool first) {
    auto& b = link.state.PacketBuffer;
    size_t at = 0;
    b[at++] = opcode;
    at += 2;
    if (first) {
      for (int v : {0xCB, 0, 0, 0, 0}) b[at++] = static_cast<uint8_t>(v);
      at += static_cast<size_t>(EncodeNameHeader(b, at, QStringLiteral("up.txt")));
      for (int v : {0xC3, 0, 0, 0, 6}) b[at++] = static_cast<uint8_t>(v);
    }
    b[at++] = opcode == kOpPut ? kHeaderBody : kHeaderEndOfBody;
    WriteU16(&b[at], static_cast<uint16_t>(data.size() + 3));
    at += 2;
    for (char c : data) b[at++] = static_cast<uint8_t>(c);
    // The total length is patched in last, once `at` has reached the end; for example 3 data bytes
    // make a 6-byte body header.
    WriteU16(&b[1], static_cast<uint16_t>(at));
  };
  // Set before the first part, so the engine returns after the CONTINUE answer instead of asking
  // for more.
  link.state.UploadPending = true;
  loadPut(kOpPut, "abc", true);
  EXPECT_TRUE(link.Transact());
  EXPECT_TRUE(link.state.UploadPending);
  EXPECT_EQ(Sent().size(), 1u) << "no continue packet while an upload is pending";
  loadPut(kOpPutFinal, "def", false);
  EXPECT_TRUE(link.Transact());
  EXPECT_FALSE(link.state.UploadPending) << "a success answer clears it";
  EXPECT_EQ(Sent().size(), 2u);
  QFile stored(root.filePath(QStringLiteral("up.txt")));
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), QByteArray("abcdef"));
}

TEST_F(EngineTest, OversizedAnswerIsDroppedWithoutOverrunningTheBuffer) {
  Bytes answer = ToBytes({0x90, 0x30, 0x00, 0x48, 0x2F, 0xFD});  // 12288 bytes
  // The rest is padded out to the full declared 12288 bytes, so the engine has to read and discard
  // all of it rather than leave it waiting on the port.
  answer.resize(0x3000, 0x5A);
  sim->AddFault(Fault::Raw(answer).On(kOpGet));
  BuildFolderListingGet(link.state);
  EXPECT_FALSE(link.Transact());
  ASSERT_EQ(user.messages.size(), 1);
  EXPECT_TRUE(user.messages[0].contains(QLatin1String("12288 bytes")))
      << user.messages[0].toStdString();
  EXPECT_EQ(link.port.PortReceivedCount(), 0) << "the whole answer was read and dropped";
  // Nothing of the dropped answer reaches the listing.
  EXPECT_TRUE(link.state.ListingLines->isEmpty());
}

TEST_F(EngineTest, RestThatStopsArrivingEndsWithAMessage) {
  // The head declares 0x20 = 32 bytes, so 29 follow it; only 4 of them (0x48 0x00 0x1D 'a') are
  // ever sent, giving "4 of its 29 bytes".
  sim->AddFault(Fault::Raw(ToBytes({0x90, 0x00, 0x20, 0x48, 0x00, 0x1D, 'a'})).On(kOpGet));
  BuildFolderListingGet(link.state);
  EXPECT_FALSE(link.Transact());
  ASSERT_EQ(user.messages.size(), 1);
  EXPECT_TRUE(user.messages[0].contains(QLatin1String("4 of its 29 bytes")))
      << user.messages[0].toStdString();
}

TEST_F(EngineTest, BytesTrickledOnASlowLineAreNotAShortAnswer) {
  Pacing::SetScale(0.1);  // the head's gap bound becomes 70 ms; bytes come every 2 ms
  sim->SetTrickle(std::chrono::milliseconds(2));
  const QList<RemoteRow> rows = RefreshRemoteList(link);
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
  EXPECT_EQ(rows.size(), 3);
}

TEST_F(EngineTest, ContinueAnswersWithoutBodyFollowTheRequestKind) {
  // For requests other than GET, a continue answer without a Body ends the
  // transaction: the byte left in the buffer (the request's opcode) is tested.
  sim->AddFault(Fault::Raw(ToBytes({0x90, 0x00, 0x03})).On(kOpSetPath));
  BuildSetPathRoot(link.state);
  EXPECT_TRUE(link.Transact());
  EXPECT_EQ(Sent().size(), 1u);

  // In a GET every continue answer asks for the next packet, an empty Body too.
  sim->ClearReceived();
  // An empty Body (length 3) still draws a continue, and so does the next answer, which has no
  // headers at all.
  sim->AddFault(Fault::Raw(ToBytes({0x90, 0x00, 0x06, 0x48, 0x00, 0x03})).On(kOpGet));
  sim->AddFault(Fault::Raw(ToBytes({0x90, 0x00, 0x03})).On(kOpGet));
  // A continue whose only header is a four-byte one carrying 2 also asks for more; then the final
  // answer's 5-byte header stores "ok".
  sim->AddFault(Fault::Raw(ToBytes({0x90, 0x00, 0x08, 0xC3, 0, 0, 0, 2})).On(kOpGet));
  sim->AddFault(Fault::Raw(ToBytes({0xA0, 0x00, 0x08, 0x49, 0x00, 0x05, 'o', 'k'})).On(kOpGet));
  BuildFolderListingGet(link.state);
  EXPECT_TRUE(link.Transact());
  // The GET plus three continues, one for each non-final answer above.
  EXPECT_EQ(Sent().size(), 4u);
  EXPECT_EQ(*link.state.ListingLines, QStringList{QStringLiteral("ok")});
}

TEST_F(EngineTest, DamagedHeaderInAGetAnswerStopsTheTransfer) {
  // The header declares 9 bytes, but the packet is only 7 long, so the header runs past the
  // answer's end.
  sim->AddFault(Fault::Raw(ToBytes({0x90, 0x00, 0x07, 0x42, 0x00, 0x09, 'x'})).On(kOpGet));
  BuildFolderListingGet(link.state);
  EXPECT_FALSE(link.Transact());
  ASSERT_TRUE(sim->WaitForPackets(2, std::chrono::seconds(2)));
  EXPECT_EQ(Sent().back(), kAbort);
  EXPECT_EQ(user.messages.size(), 1);
}

TEST_F(EngineTest, BodyWhoseLengthDisagreesWithItsPacketKeepsEveryByteAfterItsHead) {
  struct Case {
    const char* what;
    Bytes answer;
    QString stored;
  } cases[] = {
      {"length past the packet", ToBytes({0x90, 0x00, 0x08, 0x48, 0x00, 0x09, 'a', 'b'}), "ab"},
      {"length short of the packet",
       ToBytes({0x90, 0x00, 0x0A, 0x48, 0x00, 0x04, 'a', 'b', 'c', 'd'}), "abcd"},
      {"length below its own head", ToBytes({0x90, 0x00, 0x07, 0x48, 0x00, 0x01, 'z'}), "z"},
  };
  for (const Case& c : cases) {
    user.messages.clear();
    sim->ClearReceived();
    sim->AddFault(Fault::Raw(c.answer).On(kOpGet));
    sim->AddFault(Fault::Raw(ToBytes({0xA0, 0x00, 0x03})).On(kOpGet));
    BuildFolderListingGet(link.state);
    const Bytes get = Request();
    // Cleared so each case compares only the lines from its own answer.
    link.state.ListingLines->clear();
    EXPECT_TRUE(link.Transact()) << c.what;
    EXPECT_EQ(*link.state.ListingLines, QStringList{c.stored}) << c.what;
    EXPECT_TRUE(user.messages.isEmpty()) << c.what;
    EXPECT_EQ(Sent(), (std::vector<Bytes>{get, kContinue})) << c.what;
  }
}

// The engine gives the system's reason; the download names its own file
// (not the hidden one the engine writes to) in the message.
TEST_F(EngineTest, FailedWriteToTheLocalFileAbortsAndGivesTheReason) {
  WriteFile(QStringLiteral("photo.jpg"), QByteArray(100, 'p'));
  LoadFileGet(QStringLiteral("photo.jpg"));
  link.state.ReceivingToFile = true;
  // Opening /dev/full for writing succeeds, but every write fails with no space left, so the
  // failure shows up at the first data packet.
  link.state.TransferFile.setFileName(QStringLiteral("/dev/full"));
  ASSERT_TRUE(link.state.TransferFile.open(QIODevice::WriteOnly));
  EXPECT_FALSE(link.Transact());
  link.state.TransferFile.close();
  // The engine shows nothing itself; the reason is left in FileWriteError for the caller to word.
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
  EXPECT_TRUE(link.FileWriteError().contains(QLatin1String("No space left on device")))
      << link.FileWriteError().toStdString();
  ASSERT_TRUE(sim->WaitForPackets(2, std::chrono::seconds(2)));
  EXPECT_EQ(Sent().back(), kAbort);
  // A local write failure ends the transfer with an ABORT but keeps the session connected.
  EXPECT_TRUE(link.state.IsConnected);
}

TEST_F(EngineTest, FailedWriteOfTheFinalAnswersDataSendsNothingMore) {
  // A standard server sends a small file whole in its final answer.
  sim->SetStandardStyle(true);
  WriteFile(QStringLiteral("small.txt"), "tiny");
  LoadFileGet(QStringLiteral("small.txt"));
  const Bytes get = Request();
  link.state.ReceivingToFile = true;
  link.state.TransferFile.setFileName(QStringLiteral("/dev/full"));
  ASSERT_TRUE(link.state.TransferFile.open(QIODevice::WriteOnly));
  EXPECT_FALSE(link.Transact());
  link.state.TransferFile.close();
  link.state.ReceivingToFile = false;
  EXPECT_FALSE(link.FileWriteError().isEmpty());
  // The phone has finished: no ABORT follows its final answer.
  BuildSetPathRoot(link.state);
  const Bytes next = Request();
  // The next request succeeds and only two packets are recorded: a failed write of the final
  // answer's data needs no ABORT.
  EXPECT_TRUE(link.Transact());
  EXPECT_EQ(Sent(), (std::vector<Bytes>{get, next}));
}

TEST_F(EngineTest, WaitForAnAnswerEndsAtItsFirstByte) {
  // A lone stray byte, then nothing: the head reader handles it at once
  // instead of the wait running its full length for three bytes.
  sim->AddFault(Fault::Raw(ToBytes({0x55})).On(kOpSetPath));
  Pacing::SetScale(1.0);
  link.state.PhoneDelay = 300;  // a 6 s wait at real length
  BuildSetPathRoot(link.state);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(link.Transact());
  // Well under the 6 s wait: the reader stops as soon as the lone byte proves no valid head is
  // coming.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(user.messages, (QStringList{kShortHead, kNoAnswer}));
}

TEST_F(EngineTest, HangUpInTheMiddleOfATransferRaisesAPortError) {
  WriteFile(QStringLiteral("big.bin"), QByteArray(5000, 'b'));
  sim->SetMaxPacket(1024);
  sim->AddFault(Fault::HangUp(500).On(kOpGet).Skipping(1));
  QTemporaryFile local;
  ASSERT_TRUE(local.open());
  // The hang-up escapes Transact as a PortError, not a false result, and passes out through
  // DownloadInto.
  EXPECT_THROW(DownloadInto(QStringLiteral("big.bin"), local), PortError);
}

TEST_F(EngineTest, ASecondTransactionCannotStartWhileOneRuns) {
  sim->SetMaxPacket(64);
  bool nestedResult = true;
  int tries = 0;
  user.onPump = [&] {
    // Only the first pump tries the nested call; later pumps during the same listing do nothing.
    if (tries++ > 0) return;
    EXPECT_TRUE(link.Busy());
    // A transaction started while one is running returns false at once and leaves the running one
    // undisturbed.
    nestedResult = link.Transact();
  };
  BuildFolderListingGet(link.state);
  EXPECT_TRUE(link.Transact());
  EXPECT_FALSE(nestedResult);
  EXPECT_FALSE(link.Busy());
  // The outer listing still finishes and parses to the folder's three rows.
  EXPECT_TRUE(ParseFolderListing(*link.state.ListingLines).size() == 3);
}

TEST(SlowPhoneTest, AnswerTrickledJustInsideTheStallBoundStillEndsInItsBound) {
  // Each byte comes before the stall bound runs out, so a bound per byte
  // would let one answer take minutes; the whole rest has one bound.
  Pacing::SetScale(0.05);
  RawPty pty;
  RecordingUser user;
  Link link(user);
  link.state.PhoneDelay = 300;  // stall bound 6000 ms, 300 ms at this scale
  link.port.SetPortNum(QString::fromStdString(pty.path()));
  link.port.PortOpen();
  // 100 bytes at one per 150 ms would take 15 s, while each gap stays under the 300 ms scaled
  // stall bound.
  constexpr int kRest = 100;
  std::atomic<bool> done{false};
  std::thread phone([&pty, &done] {
    if (pty.Receive(3).size() < 3) return;
    // Declared length 0x0067 = 103: the 3-byte head plus the 100 bytes trickled after it.
    pty.Send(std::string("\xA0\x00\x67", 3));  // SUCCESS, 100 bytes of rest
    // `done` stops the sender once Transact has returned, so join does not wait out the full 15 s.
    for (int i = 0; i < kRest && !done; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      pty.Send("x");
    }
  });
  BuildSetPathParent(link.state);
  const auto start = std::chrono::steady_clock::now();
  const bool result = link.Transact();
  const auto took = std::chrono::steady_clock::now() - start;
  done = true;
  phone.join();
  // The pacing scale is global, so it is restored before other tests run.
  Pacing::SetScale(1.0);
  EXPECT_FALSE(result);
  EXPECT_LT(took, std::chrono::seconds(3));
  ASSERT_EQ(user.messages.size(), 1) << user.messages.join(" | ").toStdString();
  EXPECT_TRUE(user.messages[0].contains(QLatin1String("too slowly")))
      << user.messages[0].toStdString();
}

}  // namespace
