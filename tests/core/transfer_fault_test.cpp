// SPDX-License-Identifier: GPL-3.0-or-later
// A batch against a phone whose answers come late or not at all, over a real
// pseudo-terminal: every file is either whole or reported, never another
// file's bytes, on either side; afterwards the link works, or the session
// has ended cleanly.
#include <functional>

#include "RemoteNavigation.h"
#include "TransferFixture.h"

using namespace telefilo;
using telefilo::sim::Fault;
using telefilo::sim::PhoneSim;
using namespace std::chrono_literals;

namespace {

const QString kNoStopAnswer = QStringLiteral("did not answer the request to stop");
const QString kWentOn = QStringLiteral("went on sending after it was asked to stop");

enum class Direction { Download, Upload };

struct Case {
  const char* what;
  Direction direction;
  // Sets the phone's faults; gets the link for its bounds.
  std::function<void(PhoneSim&, const Link&)> arrange;
  QStringList done;      // the files that must arrive whole
  QStringList messages;  // each shown message contains the matching text, in order
  QString lost;          // the link could not be brought back in step: why
};

// Later than the whole wait for an answer (the answer wait and the pause
// for the head), but within the wait for the ABORT's answer.
std::chrono::milliseconds JustTooLate(const Link& link) {
  return Pacing::Scaled(link.AnswerWaitMs() + link.state.PhoneDelay) + 100ms;
}

class TransferFaultTest : public TransferFixture {
 protected:

  TransferOutcome Download(const QList<TransferRow>& rows) {
    return DownloadFiles(link, recorder, rows, local.path());
  }
  TransferOutcome Upload(const QList<TransferRow>& rows) {
    return UploadFiles(link, recorder, rows, local.path());
  }

  // Three files whose bytes tell them apart, on the phone or here.
  void PlaceFiles(Direction direction) {
    // Downloads come in several packets a file; uploads go in 2048 bytes.
    sim->SetMaxPacket(direction == Direction::Download ? 1024 : 8192);
    for (int i = 0; i < 3; ++i) {
      const QString name = kNames[i];
      const QByteArray bytes = Pattern(kSizes[i], i + 1);
      if (direction == Direction::Download) {
        WriteFile(name, bytes);
        QFile::remove(local.filePath(name));
      } else {
        WriteLocal(name, bytes);
        QFile::remove(root.filePath(name));
      }
    }
  }

  QList<TransferRow> Rows() const {
    QList<TransferRow> rows;
    for (int i = 0; i < 3; ++i) rows.append(Row(kNames[i], QString::number(kSizes[i])));
    return rows;
  }

  // Whatever the side that received holds under each name is that file's
  // own bytes: whole when it counted, absent (or, on the phone, a part of
  // its own bytes at most) when it did not.
  void ExpectOnlyOwnBytes(Direction direction, const QStringList& done) {
    for (int i = 0; i < 3; ++i) {
      const QString name = kNames[i];
      SCOPED_TRACE(name.toStdString());
      const QByteArray own = Pattern(kSizes[i], i + 1);
      const QByteArray got = direction == Direction::Download ? ReadLocal(name) : ReadPhone(name);
      if (done.contains(name)) {
        EXPECT_EQ(got, own);
      } else if (direction == Direction::Download) {
        EXPECT_EQ(got, "<missing>") << "a file that did not arrive leaves nothing under its name";
      } else {
        EXPECT_TRUE(got == "<missing>" || own.startsWith(got)) << got.size() << " bytes";
      }
    }
    // Nothing hidden is left behind either.
    if (direction == Direction::Download) {
      QStringList expected = done;
      expected.sort();
      EXPECT_EQ(LocalEntries(), expected);
    }
  }

  static constexpr const char* kNames[3] = {"big.bin", "next.bin", "one.bin"};
  static constexpr int kSizes[3] = {5000, 3000, 700};
};

TEST_F(TransferFaultTest, LateLostOrEndlessAnswersNeverPutOneFilesBytesInAnother) {
  const Case cases[] = {
      {"a GET packet after the answer wait",
       Direction::Download,
       [](PhoneSim& s, const Link& l) {
         s.AddFault(Fault::Late(JustTooLate(l)).On(kOpGet).Named("big.bin").Skipping(1));
       },
       {"next.bin", "one.bin"},
       {kNoAnswer},
       {}},
      {"a PUT packet answered after the answer wait",
       Direction::Upload,
       [](PhoneSim& s, const Link& l) {
         s.AddFault(Fault::Late(JustTooLate(l)).On(kOpPut).Named("big.bin").Skipping(1));
       },
       {"next.bin", "one.bin"},
       {kNoAnswer},
       {}},
      {"a one-packet PUT answered with Continue",
       Direction::Upload,
       [](PhoneSim& s, const Link&) {
         s.AddFault(Fault::AnswerCode(kRespContinue).On(kOpPutFinal).Named("one.bin"));
       },
       {"big.bin", "next.bin"},
       {QStringLiteral("did not confirm the end of one.bin")},
       {}},
      {"a GET whose announced length is not what came",
       Direction::Download,
       [](PhoneSim& s, const Link&) {
         // Length 4000, then the whole file's answer ends after 700 bytes.
         Bytes answer = ToBytes({0xA0, 0x00, 0x00, 0xC3, 0x00, 0x00, 0x0F, 0xA0, 0x49, 0x02, 0xBF});
         const QByteArray data = Pattern(700, 3);
         answer.insert(answer.end(), data.begin(), data.end());
         WriteU16(answer.data() + 1, static_cast<uint16_t>(answer.size()));
         s.AddFault(Fault::Raw(answer).On(kOpGet).Named("one.bin"));
       },
       {"big.bin", "next.bin"},
       {QStringLiteral("announced one.bin as 4000 bytes but sent 700")},
       {}},
      {"the last GET packet late, and the ABORT answered slowly",
       Direction::Download,
       [](PhoneSim& s, const Link& l) {
         // Five data packets, then the final answer: that one is late.
         s.AddFault(Fault::Late(JustTooLate(l)).On(kOpGet).Named("big.bin").Skipping(5));
         s.AddFault(Fault::Late(Pacing::Scaled(3 * l.QuietMs())).On(kOpAbort));
       },
       {"next.bin", "one.bin"},
       {kNoAnswer},
       {}},
      {"the last PUT packet answered late, and the ABORT answered slowly",
       Direction::Upload,
       [](PhoneSim& s, const Link& l) {
         s.AddFault(Fault::Late(JustTooLate(l)).On(kOpPutFinal).Named("big.bin"));
         s.AddFault(Fault::Late(Pacing::Scaled(3 * l.QuietMs())).On(kOpAbort));
       },
       {"next.bin", "one.bin"},
       {kNoAnswer},
       {}},
      {"a GET that goes on past its announced length",
       Direction::Download,
       [](PhoneSim& s, const Link&) {
         // Length 1000, then 500-byte bodies without end.
         Bytes answer = ToBytes({0x90, 0x00, 0x00, 0xC3, 0x00, 0x00, 0x03, 0xE8, 0x48, 0x01, 0xF7});
         answer.resize(answer.size() + 500, 'x');
         WriteU16(answer.data() + 1, static_cast<uint16_t>(answer.size()));
         s.AddFault(Fault::Raw(answer).On(kOpGet).Named("big.bin"));
         // The continue requests: no GET is in progress on the phone itself.
         for (int i = 0; i < 2; ++i) s.AddFault(Fault::Raw(answer).On(kOpGet));
       },
       {"next.bin", "one.bin"},
       {QStringLiteral("more than the 1000 bytes it announced")},
       {}},
      {"an ABORT never answered",
       Direction::Download,
       [](PhoneSim& s, const Link& l) {
         s.AddFault(Fault::Late(JustTooLate(l)).On(kOpGet).Named("big.bin").Skipping(1));
         s.AddFault(Fault::NoAnswer().On(kOpAbort));
       },
       {},
       {},
       kNoStopAnswer},
      {"an upload's ABORT never answered",
       Direction::Upload,
       [](PhoneSim& s, const Link& l) {
         s.AddFault(Fault::Late(JustTooLate(l)).On(kOpPut).Named("big.bin").Skipping(1));
         s.AddFault(Fault::NoAnswer().On(kOpAbort));
       },
       {},
       {},
       kNoStopAnswer},
      {"a phone that keeps talking after ABORT",
       Direction::Download,
       [](PhoneSim& s, const Link& l) {
         s.AddFault(Fault::Late(JustTooLate(l)).On(kOpGet).Named("big.bin").Skipping(1));
         s.AddFault(Fault::Chatter().On(kOpAbort));
       },
       {},
       {},
       kWentOn},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!link.state.IsConnected) Connect();
    PlaceFiles(c.direction);
    user.messages.clear();
    recorder.disconnects = 0;
    sim->ClearReceived();
    c.arrange(*sim, link);

    const TransferOutcome outcome = c.direction == Direction::Download
                                        ? Download(Rows())
                                        : Upload(Rows());
    sim->SetNoise(false);
    sim->ClearFaults();

    ExpectOnlyOwnBytes(c.direction, c.done);
    EXPECT_EQ(outcome.succeeded, c.done.size());
    QStringList notDone;
    for (const char* name : kNames) {
      if (!c.done.contains(QLatin1String(name))) notDone.append(QLatin1String(name));
    }
    EXPECT_EQ(outcome.notDone, notDone);
    ASSERT_EQ(user.messages.size(), c.messages.size()) << user.messages.join(" | ").toStdString();
    for (qsizetype i = 0; i < c.messages.size(); ++i) {
      EXPECT_TRUE(user.messages[i].contains(c.messages[i])) << user.messages[i].toStdString();
    }
    EXPECT_FALSE(link.state.UploadPending);
    EXPECT_FALSE(link.state.AbortRequested);

    auto sent = sim->ReceivedPackets();
    // A chattering phone reads what came meanwhile only once it is quiet.
    for (int i = 0; !c.lost.isEmpty() && i < 20 && sent.back() != Bytes(DisconnectTemplate.begin(),
                                                                     DisconnectTemplate.end());
         ++i) {
      sim->WaitForPackets(sent.size() + 1, 100ms);
      sent = sim->ReceivedPackets();
    }
    // A session that had to end says so in one message, instead of the
    // missing answer's.
    const QString lost = link.TakeSessionLost();
    EXPECT_EQ(lost.isEmpty(), c.lost.isEmpty()) << lost.toStdString();
    EXPECT_TRUE(lost.contains(c.lost)) << lost.toStdString();
    if (!c.lost.isEmpty()) {
      // Ended as after a Cancel: disconnected.
      EXPECT_FALSE(link.state.IsConnected);
      EXPECT_TRUE(outcome.disconnected);
      EXPECT_EQ(recorder.disconnects, 1);
      const auto abort = std::find(sent.begin(), sent.end(), Bytes(AbortPacket.begin(), AbortPacket.end()));
      ASSERT_NE(abort, sent.end());
      EXPECT_EQ(std::count(abort, sent.end(), Bytes(DisconnectTemplate.begin(), DisconnectTemplate.end())), 1);
      EXPECT_EQ(std::find_if(abort, sent.end(),
                             [](const Bytes& p) { return p[0] == kOpGet || p[0] == kOpPut ||
                                                         p[0] == kOpPutFinal; }),
                sent.end())
          << "nothing more is asked of a phone out of step";
      // The phone is back in command mode: a new session works.
      Connect();
    } else {
      EXPECT_TRUE(link.state.IsConnected);
      EXPECT_FALSE(outcome.disconnected);
    }
    // The next command gets its own answer.
    user.messages.clear();
    WriteFile(QStringLiteral("after.txt"), "after the fault");
    EXPECT_EQ(Download({Row("after.txt", "15")}).succeeded, 1)
        << user.messages.join(" | ").toStdString();
    EXPECT_EQ(ReadLocal("after.txt"), "after the fault");
    QFile::remove(local.filePath("after.txt"));
    QFile::remove(root.filePath("after.txt"));
  }
}

// A CONNECT answered too late may still have opened a session on the phone:
// a DISCONNECT follows it, so the phone is back in command mode.
TEST_F(TransferFaultTest, ConnectAnsweredLateIsFollowedByDisconnect) {
  ObexDisconnect(link);
  sim->AddFault(Fault::Late(JustTooLate(link)).On(kOpConnect));
  sim->ClearReceived();
  EXPECT_EQ(ObexConnect(link), ConnectOutcome::ConnectFailed);
  const auto sent = sim->ReceivedPackets();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Bytes(ConnectTemplate.begin(), ConnectTemplate.end()));
  EXPECT_EQ(sent[1], Bytes(DisconnectTemplate.begin(), DisconnectTemplate.end()));
  EXPECT_FALSE(sim->InObexMode());
  user.messages.clear();
  EXPECT_EQ(ObexConnect(link), ConnectOutcome::Connected)
      << user.messages.join(" | ").toStdString();
}

// A SETPATH answered after its wait moved the phone all the same: its late
// answer goes by, and the listing that follows is the listing.
TEST_F(TransferFaultTest, LateSetPathAnswerIsNotTakenForTheNextAnswer) {
  sim->AddFault(Fault::Late(JustTooLate(link)).On(kOpSetPath));
  EXPECT_FALSE(ChangeRemoteFolder(link, QStringLiteral("Pictures")));
  EXPECT_EQ(user.messages, QStringList{kNoAnswer});
  bool ok = false;
  const QList<RemoteRow> rows = RefreshRemoteList(link, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(rows.size(), 1) << Messages().toStdString();
  EXPECT_EQ(rows[0].caption, "2005");
}

}  // namespace
