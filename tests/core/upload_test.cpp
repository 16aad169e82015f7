// SPDX-License-Identifier: GPL-3.0-or-later
#include "TransferFixture.h"

using namespace telefilo;
using telefilo::sim::Fault;

namespace {

// Checks the bytes an upload puts on the wire and what it leaves on the simulated phone. FirstPut
// and Continuation build the expected packets by hand: a file's opening PUT with its size and
// name, then each later body packet. Each test compares them with PutPackets(), the received
// packets filtered down to PUT, ABORT and DISCONNECT. The tests then read the phone's files back
// with ReadPhone and check the recorder's log, questions, line bytes and refreshes, to see how
// answers, cancels, refusals and files changed on disk end a file or the whole batch. kAbort and
// kDisconnect are whole packets, compared as they stand.
const Bytes kAbort = ToBytes({0xFF, 0x00, 0x03});
const Bytes kDisconnect = ToBytes({0x81, 0x00, 0x08, 0xCB, 0, 0, 0, 0});
// The message expected after the phone refuses a batch's first PUT;
// RefusedFirstPacketDisconnectsAndEndsTheBatch checks that it follows the response-code message.
const QString kStartFailed = QStringLiteral("Transaction starting fail. OBEX disconnect...");

// head is taken by value, so the caller's bytes stay as they were; the result is head with data
// after it.
Bytes Append(Bytes head, const QByteArray& data) {
  head.insert(head.end(), data.begin(), data.end());
  return head;
}

// The first PUT packet of an ASCII name, laid out field by field.
Bytes FirstPut(const std::string& name, uint32_t size, const QByteArray& data, bool more) {
  const int n = static_cast<int>(name.size());
  // The fixed fields come to 21 bytes: opcode and packet length 3, the 0xCB header with its four
  // bytes 5, the Length header 5, the name header's code and length 3, the name's two-byte
  // terminator 2, and the body header's code and length 3. The name adds two bytes a character.
  // For a.jpg with 2017 data bytes: 10 + 21 + 2017 = 2048, written 08 00.
  const int length = 2 * n + 21 + data.size();
  // The opcode is 0x82 when the whole file fits in this packet and 0x02 when continuations follow.
  // The size goes big-endian after 0xC3. The name header's own length is 2n + 5: its code, its two
  // length bytes, the name and the terminator.
  Bytes bytes = ToBytes({more ? 0x02 : 0x82, length >> 8, length & 0xFF, 0xCB, 0, 0, 0, 0, 0xC3,
                         static_cast<int>(size >> 24), static_cast<int>((size >> 16) & 0xFF),
                         static_cast<int>((size >> 8) & 0xFF), static_cast<int>(size & 0xFF), 0x01,
                         0x00, 2 * n + 5});
  // Each ASCII character becomes two bytes, a zero high byte first, so only ASCII names can be
  // built here.
  for (char c : name) {
    bytes.push_back(0);
    bytes.push_back(static_cast<uint8_t>(c));
  }
  // The two zeros pushed before the body header end the name; the body length counts the header's
  // own three bytes.
  const int body = data.size() + 3;
  for (int b : {0, 0, more ? 0x48 : 0x49, body >> 8, body & 0xFF}) bytes.push_back(b);
  return Append(bytes, data);
}

// A later packet holds only the body header: 6 bytes of framing, so a 2048-byte packet carries
// 2042 data bytes, as in 02 08 00 48 07 FD.
Bytes Continuation(const QByteArray& data, bool last) {
  const int g = data.size();
  return Append(ToBytes({last ? 0x82 : 0x02, (g + 6) >> 8, (g + 6) & 0xFF, last ? 0x49 : 0x48,
                         (g + 3) >> 8, (g + 3) & 0xFF}),
                data);
}

class UploadTest : public TransferFixture {
 protected:
  TransferOutcome Upload(const QList<TransferRow>& rows) {
    return UploadFiles(link, recorder, rows, local.path());
  }
  // Writes the file here first, so the row's size text matches what is on disk, unlike the rows
  // built in WhatIsOnDiskIsSentOrTheFileIsRefused.
  TransferRow LocalRow(const QString& name, const QByteArray& content) {
    WriteLocal(name, content);
    return Row(name, QString::number(content.size()));
  }
  // The packets sent since the connect, without the listing that ends a batch.
  std::vector<Bytes> PutPackets() const {
    std::vector<Bytes> puts;
    for (const Bytes& packet : sim->ReceivedPackets()) {
      // Keeps a packet by its first byte: the two PUT opcodes that FirstPut and Continuation emit,
      // plus those of kAbort and kDisconnect. Any other packet, such as the connect or the listing
      // request, is dropped.
      if (packet[0] == 0x02 || packet[0] == 0x82 || packet[0] == 0xFF || packet[0] == 0x81)
        puts.push_back(packet);
    }
    return puts;
  }
};

TEST_F(UploadTest, WorkedExampleGoesInThreePacketsByteForByte) {
  const QByteArray data = Pattern(5000);
  const TransferOutcome outcome = Upload({LocalRow("a.jpg", data)});
  EXPECT_TRUE(outcome.AllSucceeded()) << Messages().toStdString();

  // 2048 bytes: 02 08 00, Length 00 00 13 88, Name length 00 0F, Body 48 07 E4.
  Bytes first = ToBytes({0x02, 0x08, 0x00, 0xCB, 0,    0, 0,    0,    0xC3, 0x00, 0x00,
                         0x13, 0x88, 0x01, 0x00, 0x0F, 0, 'a',  0,    '.',  0,    'j',
                         0,    'p',  0,    'g',  0,    0, 0x48, 0x07, 0xE4});
  // With n = 5 the first packet has 2048 - 31 = 2017 data bytes. The next continuation takes 2042
  // (up to 4059), leaving 5000 - 4059 = 941 for the last one, whose packet is 947 bytes (03 B3)
  // with a body length of 944 (03 B0).
  first = Append(first, data.left(2017));
  const Bytes second = Append(ToBytes({0x02, 0x08, 0x00, 0x48, 0x07, 0xFD}), data.mid(2017, 2042));
  const Bytes third = Append(ToBytes({0x82, 0x03, 0xB3, 0x49, 0x03, 0xB0}), data.mid(4059));
  EXPECT_EQ(PutPackets(), (std::vector<Bytes>{first, second, third}));
  EXPECT_EQ(ReadPhone("a.jpg"), data);

  // Only the continuation packets reach the speed figure.
  EXPECT_EQ(recorder.lineBytes, (std::vector<qint64>{2042, 941}));
  // The first packet's progress line adds +0 and each later one adds the bytes of its
  // continuation, the same figures as lineBytes.
  EXPECT_EQ(recorder.log, (QStringList{"batch Uploading file(s) to phone files=1 bytes=5000",
                                       "file a.jpg 5000 5000", "progress 2017/2017 +0",
                                       "progress 4059/4059 +2042", "progress 5000/5000 +941",
                                       "finished done 5000", "end"}));

  // The batch ends with the phone's folder listed anew.
  ASSERT_EQ(recorder.refreshes.size(), 1);
  QStringList names;
  for (const RemoteRow& row : recorder.refreshes[0]) names.append(row.caption);
  EXPECT_TRUE(names.contains("a.jpg")) << names.join(',').toStdString();
  EXPECT_FALSE(link.state.UploadPending);
}

TEST_F(UploadTest, BoundarySizesSplitWhereThePacketLimitSays) {
  // Name b.bin: n = 5, so 2027 - 2n = 2017 data bytes fill a first packet.
  struct Case {
    const char* name;
    int size;
    int firstData;  // bytes in the first packet
    std::vector<int> continuations;
  } cases[] = {
      {"empty file", 0, 0, {}},
      {"exactly one full packet", 2017, 2017, {}},
      {"one byte more", 2018, 2017, {1}},
      {"a full last continuation", 2017 + 2042, 2017, {2042}},
      {"two full continuations", 2017 + 2 * 2042, 2017, {2042, 2042}},
  };
  // Every case uploads the same name, so the received packets and lineBytes are cleared and the
  // phone's b.bin is replaced on each pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim->ClearReceived();
    recorder.lineBytes.clear();
    const QByteArray data = Pattern(c.size, c.size);
    ASSERT_TRUE(Upload({LocalRow("b.bin", data)}).AllSucceeded()) << Messages().toStdString();
    // A file that fits in one packet, the empty one included, goes with the final opcode and an
    // End-of-Body. Otherwise the first packet is 0x02, and only the last continuation is final.
    std::vector<Bytes> expected = {
        FirstPut("b.bin", c.size, data.left(c.firstData), !c.continuations.empty())};
    int at = c.firstData;
    for (std::size_t i = 0; i < c.continuations.size(); ++i) {
      expected.push_back(
          Continuation(data.mid(at, c.continuations[i]), i + 1 == c.continuations.size()));
      at += c.continuations[i];
    }
    EXPECT_EQ(PutPackets(), expected);
    EXPECT_EQ(ReadPhone("b.bin"), data);
    // lineBytes gains one entry per continuation, so a single-packet file adds none.
    EXPECT_EQ(recorder.lineBytes.size(), c.continuations.size());
  }
  // The empty file: 2n + 21 bytes ending in an empty End-of-Body.
  EXPECT_EQ(FirstPut("b.bin", 0, {}, false).size(), 31u);
}

TEST_F(UploadTest, LongNamesAreOfferedShorterAndNoSkipsAtOnce) {
  const QString long37 = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456.jpg");
  const QString exactly36 = QStringLiteral("abcdefghijklmnopqrstuvwxyz012345.jpg");
  const QString extensionOnly = QStringLiteral("a.") + QString(40, QLatin1Char('e'));
  ASSERT_EQ(long37.size(), 37);
  ASSERT_EQ(exactly36.size(), 36);
  // 37 characters: the stem loses its last character, so stem and .jpg make 36.
  EXPECT_EQ(ProposedUploadName(long37), QStringLiteral("abcdefghijklmnopqrstuvwxyz012345.jpg"));
  // A name that is almost all extension loses only its leading a in the expected proposal, which
  // is still 41 characters long.
  EXPECT_EQ(ProposedUploadName(extensionOnly), extensionOnly.mid(1));
  // A character of two code units is never cut in half.
  const QString wide = QString(31, QLatin1Char('w')) + QStringLiteral("\U0001F600xxxxx.jpg");
  // 31 w, a two-unit character, five x and .jpg make 42 units. Keeping 36 would need 32 units of
  // stem and split that character, so the stem stops after the 31 w and the result has 35 units.
  EXPECT_EQ(ProposedUploadName(wide), QString(31, QLatin1Char('w')) + ".jpg");

  // The answers are taken in order: truncate the first file, refuse the skipped- name, accept the
  // last one. exactly36 raises no question and so takes no answer.
  recorder.answers = {true, false, true};
  const TransferOutcome outcome =
      Upload({LocalRow(long37, "first"), LocalRow("skipped-" + long37, "second"),
              LocalRow(exactly36, "third"), LocalRow(extensionOnly, "fourth")});
  EXPECT_EQ(outcome.succeeded, 3);
  EXPECT_EQ(outcome.skipped, 1);

  ASSERT_EQ(recorder.questions.size(), 3) << "a name of exactly 36 is sent without a question";
  EXPECT_EQ(recorder.questions[0].kind, TransferQuestion::TruncateLongName);
  EXPECT_EQ(recorder.questions[0].text,
            "File \"abcdefghijklmnopqrstuvwxyz0123456.jpg\" name length warning.\r\n"
            "Maximum length of file name must be less than 36 characters long!\r\n"
            "Do you wish to truncate file name down to 36 symbols length --> "
            "\"abcdefghijklmnopqrstuvwxyz012345.jpg\"?\r\n"
            "Press \"Yes\" button to truncate file name or \"No\" button to skip file.");
  EXPECT_EQ(ReadPhone("abcdefghijklmnopqrstuvwxyz012345.jpg"), "third")
      << "the shortened first file was replaced by the third of the same name";
  EXPECT_EQ(ReadPhone(extensionOnly.mid(1)), "fourth");
  EXPECT_FALSE(recorder.log.join('\n').contains("skipped-" + long37)) << "no bookkeeping";
  // Three single-packet files and nothing else: the skipped file is never started, so no ABORT is
  // sent for it.
  EXPECT_EQ(PutPackets().size(), 3u);
}

TEST_F(UploadTest, CancelDuringAContinuationAbortsAndDisconnectsWithoutRefresh) {
  // Raises Cancel from the message pump once a continuation has been counted, so the request lands
  // in the middle of big.bin rather than on its first packet.
  user.onPump = [&] {
    if (!recorder.lineBytes.empty()) link.state.AbortRequested = true;
  };
  const TransferOutcome outcome =
      Upload({LocalRow("big.bin", Pattern(10000)), LocalRow("next.txt", "next")});
  user.onPump = nullptr;
  EXPECT_TRUE(outcome.cancelled);
  EXPECT_EQ(recorder.disconnects, 1);
  EXPECT_FALSE(link.state.IsConnected);
  EXPECT_FALSE(link.state.AbortRequested);
  EXPECT_FALSE(link.state.UploadPending);
  // A cancel during a file ends the session, so no listing follows.
  EXPECT_TRUE(recorder.refreshes.isEmpty());
  const auto puts = PutPackets();
  ASSERT_EQ(puts.size(), 5u);  // first, two continuations, ABORT, DISCONNECT
  EXPECT_EQ(puts[3], kAbort);
  EXPECT_EQ(puts[4], kDisconnect);
  EXPECT_EQ(ReadPhone("big.bin"), "<missing>");
  EXPECT_EQ(ReadPhone("next.txt"), "<missing>");
}

TEST_F(UploadTest, CancelBetweenFilesEndsTheBatchBeforeTheNextFileAndListsThePhone) {
  // Cancel is clicked in the pause after first.txt (or after the last file);
  // the click is served at the next message run.
  for (bool last : {false, true}) {
    SCOPED_TRACE(last ? "after the last file" : "between files");
    sim->ClearReceived();
    recorder.refreshes.clear();
    bool clicked = false;
    // Clicks only once, after the log shows that first.txt finished. Later pumps leave the flag
    // alone, so the test sees whether the batch clears it.
    user.onPump = [&] {
      if (!clicked && recorder.log.contains("finished done 5")) {
        clicked = true;
        link.state.AbortRequested = true;
      }
    };
    recorder.log.clear();
    QList<TransferRow> rows = {LocalRow("first.txt", "first")};
    if (!last) rows.append(LocalRow("second.txt", "second"));
    const TransferOutcome outcome = Upload(rows);
    user.onPump = nullptr;

    // When first.txt is the only row there is nothing left to cancel, so the batch counts as
    // finished, not cancelled.
    EXPECT_EQ(outcome.cancelled, !last);
    EXPECT_EQ(outcome.succeeded, 1);
    EXPECT_EQ(PutPackets(), std::vector<Bytes>{FirstPut("first.txt", 5, "first", false)})
        << "no second file, no ABORT, no DISCONNECT";
    EXPECT_EQ(ReadPhone("second.txt"), "<missing>");
    EXPECT_TRUE(link.state.IsConnected);
    EXPECT_FALSE(link.state.AbortRequested);
    // The phone list shows what the phone now holds, read whole.
    ASSERT_EQ(recorder.refreshes.size(), 1);
    QStringList names;
    for (const RemoteRow& row : recorder.refreshes[0]) names.append(row.caption);
    EXPECT_TRUE(names.contains("first.txt")) << names.join(',').toStdString();
    EXPECT_TRUE(user.messages.isEmpty()) << Messages().toStdString();
  }
}

TEST_F(UploadTest, RefusedFirstPacketDisconnectsAndEndsTheBatch) {
  // Refuses the first PUT; the batch then sends a DISCONNECT with no ABORT and tries no further
  // file.
  sim->AddFault(Fault::AnswerCode(0xC3).On(kOpPut));
  const TransferOutcome outcome =
      Upload({LocalRow("big.bin", Pattern(3000)), LocalRow("next.txt", "next")});
  EXPECT_TRUE(outcome.disconnected);
  EXPECT_FALSE(outcome.cancelled);
  EXPECT_EQ(user.messages, (QStringList{ResponseCodeMessage(0xC3), kStartFailed}));
  EXPECT_FALSE(link.state.IsConnected);
  EXPECT_EQ(recorder.disconnects, 1);
  EXPECT_TRUE(recorder.refreshes.isEmpty());
  const auto puts = PutPackets();
  ASSERT_EQ(puts.size(), 2u);
  EXPECT_EQ(puts[1], kDisconnect);
  // The file is counted in the batch bar all the same.
  EXPECT_EQ(recorder.batchDone, 3000);
  EXPECT_EQ(recorder.log.mid(recorder.log.size() - 2),
            (QStringList{"finished failed 3000", "end"}));
}

TEST_F(UploadTest, RefusedContinuationEndsThatFileAndTheNextOneGoes) {
  // Skipping(1) lets big.bin's first packet through and refuses its first continuation.
  sim->AddFault(Fault::AnswerCode(0xCD).On(kOpPut).Named("big.bin").Skipping(1));
  const TransferOutcome outcome =
      Upload({LocalRow("big.bin", Pattern(10000)), LocalRow("next.txt", "next")});
  EXPECT_EQ(outcome.failed, 1);
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_EQ(user.messages, QStringList{ResponseCodeMessage(0xCD)});
  const auto puts = PutPackets();
  ASSERT_EQ(puts.size(), 3u) << "nothing more of big.bin after the refused packet";
  EXPECT_EQ(puts[2], FirstPut("next.txt", 4, "next", false));
  EXPECT_EQ(ReadPhone("big.bin"), "<missing>");
  EXPECT_EQ(ReadPhone("next.txt"), "next");
  EXPECT_TRUE(link.state.IsConnected);
  EXPECT_EQ(recorder.refreshes.size(), 1);
}

TEST_F(UploadTest, LastPacketNotConfirmedIsAFailureAndTheListStillComes) {
  // The phone answers the packet with the file's last byte by Continue, not
  // Success: it never said it has the file.
  sim->AddFault(Fault::AnswerCode(0x90).On(0x82).Named("big.bin"));
  const TransferOutcome outcome =
      Upload({LocalRow("before.txt", "before"), LocalRow("big.bin", Pattern(5000))});
  EXPECT_EQ(outcome.failed, 1);
  EXPECT_EQ(outcome.succeeded, 1);
  EXPECT_FALSE(outcome.AllSucceeded());
  ASSERT_EQ(user.messages.size(), 1) << Messages().toStdString();
  EXPECT_TRUE(user.messages[0].contains("big.bin")) << Messages().toStdString();
  EXPECT_FALSE(link.state.UploadPending);
  EXPECT_EQ(ReadPhone("before.txt"), "before");
  // The listing after the batch is read as a listing, not as a PUT's answer.
  ASSERT_EQ(recorder.refreshes.size(), 1);
  QStringList names;
  for (const RemoteRow& row : recorder.refreshes[0]) names.append(row.caption);
  EXPECT_TRUE(names.contains("before.txt")) << names.join(',').toStdString();
}

TEST_F(UploadTest, WhatIsOnDiskIsSentOrTheFileIsRefused) {
  // The list showed 10 bytes; the file has grown since.
  WriteLocal("grown.bin", Pattern(3000));
  // Shrinks while it is sent, once its first packet has gone.
  WriteLocal("shrinks.bin", Pattern(9000));
  user.onPump = [&] {
    // Truncates shrinks.bin when the simulated phone has received exactly three packets. The check
    // runs on every pump, and resizing to 2500 a second time changes nothing.
    if (sim->ReceivedPackets().size() == 3) QFile::resize(local.filePath("shrinks.bin"), 2500);
  };
  WriteLocal("hello.txt", "hello");
  const QString overlong = QStringLiteral("x.") + QString(300, QLatin1Char('e'));
  // A file of 4 GiB does not fit the Length header (sparse, no real data).
  QFile huge(local.filePath("huge.bin"));
  ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
  // 2^32 bytes is one more than the largest value the four-byte Length field can hold.
  ASSERT_TRUE(huge.resize(qint64{1} << 32));
  huge.close();

  const TransferOutcome outcome =
      Upload({Row("grown.bin", "10"), Row("shrinks.bin", "9000"), Row("missing.txt", "5"),
              Row("huge.bin", "0"), Row(overlong, "1"), Row("hello.txt", "x")});
  user.onPump = nullptr;

  EXPECT_EQ(ReadPhone("grown.bin"), Pattern(3000));
  EXPECT_EQ(ReadPhone("shrinks.bin"), "<missing>");
  EXPECT_EQ(ReadPhone("hello.txt"), "hello") << "a size text that is no number changes nothing";
  // Four refusals, in this order in the messages: shrinks.bin, missing.txt, huge.bin and the
  // 302-character name.
  EXPECT_EQ(outcome.failed, 4);
  ASSERT_EQ(user.messages.size(), 4) << Messages().toStdString();
  EXPECT_TRUE(user.messages[0].contains("changed while")) << Messages().toStdString();
  EXPECT_TRUE(user.messages[1].contains(local.filePath("missing.txt"))) << Messages().toStdString();
  EXPECT_TRUE(user.messages[2].contains("4 GiB")) << Messages().toStdString();
  EXPECT_TRUE(user.messages[3].contains("255")) << Messages().toStdString();
  const auto puts = PutPackets();
  ASSERT_GE(puts.size(), 4u);
  EXPECT_EQ(puts[0][0], 0x02);
  // grown.bin goes first with its real size. Bytes 8 to 12 are the Length header: 0xC3, then 3000
  // as 00 00 0B B8.
  EXPECT_EQ(Bytes(puts[0].begin() + 8, puts[0].begin() + 13), ToBytes({0xC3, 0, 0, 0x0B, 0xB8}));
  // shrinks.bin: its first packet, then ABORT; nothing for the refused files.
  EXPECT_EQ(std::count(puts.begin(), puts.end(), kAbort), 1);
  EXPECT_EQ(recorder.refreshes.size(), 1);
}

}  // namespace
