// SPDX-License-Identifier: GPL-3.0-or-later
// Every way a phone can misbehave on the line, against the simulated phone
// over a real pseudo-terminal: each ends within its bound, with its message,
// and leaves the link fit for the next request (or, after a hang-up, the
// port closed and ready to open again).
#include <QElapsedTimer>
#include <functional>

#include "PhoneFixture.h"
#include "RemoteNavigation.h"
#include "RemoteRequests.h"

using namespace telefilo;
using telefilo::sim::Fault;
using telefilo::sim::PhoneSim;
using namespace std::chrono_literals;

namespace {

// Fragments of the shown messages; cases match them with contains, not equality.
const QString kStopped = QStringLiteral("stopped in the middle of an answer");
const QString kGone = QStringLiteral("is gone");

enum class Request { SetPath, Listing, Connect, Disconnect };

struct Case {
  const char* what;
  std::function<void(PhoneSim&, RecordingUser&, Link&)> arrange;
  Request request;
  bool result;
  // Texts looked for in the shown messages, in the order they are shown.
  QStringList messages;  // each shown message contains the matching text
  // The described bound, from the link's waits at the phone's pacing; 0: none.
  std::function<int(const Link&)> boundMs;
  // A hang-up case expects the port closed and the session ended, then replugs the phone before
  // the follow-up request.
  bool hangUp = false;
  bool lateBytes = false;  // let the late answer arrive before the next request
};

// A non-final answer of `total` bytes with one Body header filling it; for example, 8192 gives the
// head length 8192, the Body length 8189 and 8186 fill bytes.
Bytes ListingAnswer(std::size_t total, uint8_t fill) {
  Bytes answer = ToBytes({0x90, 0, 0, 0x48, 0, 0});
  answer.resize(total, fill);
  WriteU16(answer.data() + 1, static_cast<uint16_t>(total));
  WriteU16(answer.data() + 4, static_cast<uint16_t>(total - 3));
  return answer;
}

class FaultMatrixTest : public PhoneFixture {
 protected:
  void SetUp() override {
    PhoneFixture::SetUp();
    Connect();
  }

  // Runs `request`; a port error counts as a message and a false result.
  bool Run(Request request) {
    try {
      switch (request) {
        case Request::SetPath:
          BuildSetPathRoot(link.state);
          return link.Transact();
        case Request::Listing: {
          bool ok = false;
          // RefreshRemoteList reports failure through `ok`, not through a return value.
          RefreshRemoteList(link, &ok);
          return ok;
        }
        case Request::Connect:
          return ObexConnect(link) == ConnectOutcome::Connected;
        case Request::Disconnect:
          ObexDisconnect(link);
          // A disconnect reports no result; only a hang-up, through the catch below, makes it
          // false.
          return true;
      }
    } catch (const PortError& error) {
      // A port error is appended like a shown message, so the cases check it the same way.
      user.messages.append(QString::fromUtf8(error.what()));
    }
    return false;
  }

  // The phone is plugged in again: a new line, opened and connected.
  void Replug() {
    // The old simulator is destroyed before a new one takes the same root folder.
    sim.reset();
    telefilo::sim::PhoneSimOptions options;
    options.record = true;
    options.root = root.path().toStdString();
    sim = std::make_unique<PhoneSim>(options);
    // The new simulator has a new line path, so the port is pointed at it and reopened before
    // connecting.
    link.port.SetPortNum(QString::fromStdString(sim->SlavePath()));
    link.port.PortOpen();
    Connect();
  }
};

TEST_F(FaultMatrixTest, EachFaultEndsInItsBoundWithItsMessageAndTheRightStateAfter) {
  auto answerWait = [](const Link& l) { return l.AnswerWaitMs() + l.state.PhoneDelay; };
  // The wait for the head, the stall bound for the rest, and one more answer wait.
  auto stall = [](const Link& l) { return l.AnswerWaitMs() + l.StallMs() + l.AnswerWaitMs(); };
  const Case cases[] = {
      {"phone silent",
       [](PhoneSim& s, auto&, auto&) { s.AddFault(Fault::NoAnswer()); },
       Request::SetPath,
       false,
       {kNoAnswer},
       answerWait},
      {"head cut short",
       [](PhoneSim& s, auto&, auto&) { s.AddFault(Fault::Raw(ToBytes({0xA0}))); },
       Request::SetPath,
       false,
       {kShortHead, kNoAnswer},
       answerWait},
      {"unlisted bytes before a head",
       [](PhoneSim& s, auto&, auto&) {
         s.AddFault(Fault::Prefix(ToBytes({0x55, 0xD0, 0x66})));
       },
       Request::SetPath,
       true,
       {},
       answerWait},
      {"unlisted bytes with an accepted code among them",
       [](PhoneSim& s, auto&, auto&) {
         // 0xA0 is accepted as a head code, so the bytes after it are read as its length, and the
         // answer that length declares never finishes arriving.
         s.AddFault(Fault::Prefix(ToBytes({0x55, 0xA0, 0x00})));
       },
       Request::SetPath,
       false,
       {kStopped},
       stall},
      {"noise and never a head",
       [](PhoneSim& s, auto&, auto&) { s.SetNoise(true); },
       Request::SetPath,
       false,
       {kNoAnswer},
       [](const Link& l) { return 2 * l.AnswerWaitMs() + l.state.PhoneDelay; }},
      {"stall in the middle of an answer",
       [](PhoneSim& s, auto&, auto&) {
         s.AddFault(Fault::Raw(ToBytes({0x90, 0x00, 0x20, 0x48, 0x00, 0x1D, 'a'})).On(kOpGet));
       },
       Request::Listing,
       false,
       {kStopped},
       stall},
      {"endless empty continues",
       [](PhoneSim& s, auto&, auto&) {
         // Every GET draws an empty continue, so the listing only ends when the engine gives up on
         // receiving no data.
         s.AddFault(Fault::Raw(ToBytes({0x90, 0x00, 0x06, 0x48, 0x00, 0x03})).On(kOpGet).Always());
       },
       Request::Listing,
       false,
       {QStringLiteral("without sending any data")},
       stall},
      {"a listing past 16 MiB",
       [](PhoneSim& s, auto&, auto&) {
         s.AddFault(Fault::Raw(ListingAnswer(8192, 'x')).On(kOpGet).Always());
       },
       Request::Listing,
       false,
       {QStringLiteral("more than 16 MiB")},
       // Ends by the amount, not by a clock: no time bound to check.
       [](const Link&) { return 0; }},
      {"an error answer with a rest",
       [](PhoneSim& s, auto&, auto&) {
         // A 0xC4 answer whose 5-byte rest looks like another head; the rest must be read with it,
         // so the next request does not take it for its answer.
         s.AddFault(Fault::Raw(ToBytes({0xC4, 0x00, 0x08, 0xC4, 0xC4, 0xA0, 0x00, 0x03})));
       },
       Request::SetPath,
       false,
       {ResponseCodeMessage(0xC4)},
       answerWait,
       false,
       true},
      {"an answer after its wait ended",
       [](PhoneSim& s, auto&, Link& l) {
         // The answer comes 150 ms after the wait has already ended; lateBytes lets it arrive
         // before the follow-up request, which must not mistake it.
         s.AddFault(Fault::Late(Pacing::Scaled(l.AnswerWaitMs() + l.state.PhoneDelay) + 150ms));
       },
       Request::SetPath,
       false,
       {kNoAnswer},
       answerWait,
       false,
       true},
      {"an ABORT's late answer",
       [](PhoneSim& s, RecordingUser& u, Link& l) {
         s.AddFault(Fault::Late(Pacing::Scaled(l.AnswerWaitMs() / 2)).On(kOpAbort));
         // Cancelling at the first pump sends an ABORT, whose answer arrives after half an answer
         // wait.
         u.onPump = [&l] { l.state.AbortRequested = true; };
       },
       Request::Listing,
       false,
       {},
       [](const Link& l) { return 2 * l.AnswerWaitMs(); }},
      {"an answer larger than 8192 bytes",
       [](PhoneSim& s, auto&, auto&) {
         s.AddFault(Fault::Raw(ListingAnswer(12288, 'z')).On(kOpGet));
       },
       Request::Listing,
       false,
       {QStringLiteral("more than the 8192 bytes")},
       stall},
      {"hang-up during the AT dialogue",
       [](PhoneSim& s, auto&, Link& l) {
         // Leaves the OBEX session so the Connect request runs the AT dialogue, in which the phone
         // hangs up.
         ObexDisconnect(l);  // back to command mode
         s.SetAtHangUp("AT+GMM");
       },
       Request::Connect,
       false,
       {kGone},
       [](const Link&) { return 1600; },
       true},
      {"hang-up in a listing",
       [](PhoneSim& s, auto&, auto&) { s.AddFault(Fault::HangUp(9).On(kOpGet)); },
       Request::Listing,
       false,
       {kGone},
       answerWait,
       true},
      {"hang-up during DISCONNECT",
       [](PhoneSim& s, auto&, auto&) { s.AddFault(Fault::HangUp(1).On(kOpDisconnect)); },
       Request::Disconnect,
       false,
       {kGone},
       answerWait,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    user.messages.clear();
    c.arrange(*sim, user, link);
    // Computed after arrange, since some cases read the link's waits and arrange may change the
    // link's state.
    const int bound = c.boundMs(link);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(Run(c.request), c.result);
    if (bound > 0) {
      EXPECT_LE(clock.elapsed(), Pacing::Scaled(bound).count() + 500) << "bound " << bound;
    }
    ASSERT_EQ(user.messages.size(), c.messages.size()) << user.messages.join(" | ").toStdString();
    for (qsizetype i = 0; i < c.messages.size(); ++i) {
      EXPECT_TRUE(user.messages[i].contains(c.messages[i])) << user.messages[i].toStdString();
    }

    // Faults, noise, the pump hook and the cancel flag are all reset, so the follow-up request
    // below runs against a normal phone.
    sim->SetNoise(false);
    sim->ClearFaults();
    user.onPump = {};
    link.state.AbortRequested = false;
    if (c.hangUp) {
      EXPECT_FALSE(link.port.IsOpen());
      EXPECT_FALSE(link.state.IsConnected);
      ASSERT_NO_FATAL_FAILURE(Replug());
    } else if (c.lateBytes) {
      // The late bytes are waited for, so they are already on the port when the next request
      // starts.
      link.port.WaitForReceived(1, 2s);
    }
    // The next request gets its own answer.
    user.messages.clear();
    // Three rows and no message show the link is fit again after each fault.
    const QList<RemoteRow> rows = RefreshRemoteList(link);
    EXPECT_EQ(rows.size(), 3) << user.messages.join(" | ").toStdString();
    EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
  }
}

}  // namespace
