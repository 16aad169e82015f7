// SPDX-License-Identifier: GPL-3.0-or-later
#include <time.h>

#include <chrono>
#include <functional>

#include "PhoneFixture.h"

using namespace telefilo;
using telefilo::sim::Fault;

namespace {

TEST(ModelRules, LaterRulesOverrideEarlierOnes) {
  struct Case {
    const char* entry;
    int32_t delay;
  } cases[] = {
      {"MODEL=V3", 700},    {"MODEL=V", 700},     {"MODEL=E398", 700}, {"MODEL=V1", 1500},
      {"MODEL=V180", 1500}, {"MODEL=V2", 1500},   {"MODEL=V6", 300},   {"MODEL=V600", 300},
      {"MODEL=v6", 1500},   {"MODEL=C650", 1500}, {"MODEL=", 1500},    {"MODEL=V6\r\nOK\r\n", 300},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PhoneDelayForModel(QString::fromLatin1(c.entry), 1500), c.delay) << c.entry;
  }
}

class SessionTest : public PhoneFixture {};

// The AT commands of the dialogue as the phone records them: the probe's
// "ATZ" (behind its four OBEX bytes) first.
const std::vector<std::string> kDialogue = {"ATZ", "ATZ", "AT+GMM", "AT+MODE=22"};

std::vector<std::string> DialogueThen(std::initializer_list<std::string> more) {
  std::vector<std::string> commands = kDialogue;
  commands.insert(commands.end(), more);
  return commands;
}

const QString kNoWayForMotorola = QStringLiteral(
    "OBEX initialization failed !!! The phone's maker is \"Motorola CE, Copyright 2000\"; its "
    "modem refused AT+MODE=22 and offers no OBEX through AT+CPROT, and the program knows no other "
    "way to switch it.");

TEST_F(SessionTest, ConnectRunsTheAtDialogueThenConnectsWithTheFolderBrowsingTarget) {
  struct Case {
    std::string modelLine;
    int32_t delay;
  } cases[] = {
      {"+GMM: \"MODEL=V3\"", 700},
      {"+GMM: \"MODEL=V600\"", 300},
      {"+GMM: \"MODEL=V180\"", 1500},
      {"+GMM: \"MODEL=E398\"", 700},
      {"+GMM: Motorola", 1500},
      {"+GMM: MODEL=V6", 300},  // no quote: the entry runs to the end of the text read
  };
  for (const Case& c : cases) {
    sim->SetModelLine(c.modelLine);
    sim->ClearReceived();
    ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected) << c.modelLine;
    EXPECT_EQ(link.state.PhoneDelay, c.delay) << c.modelLine;
    EXPECT_TRUE(link.state.IsConnected);
    EXPECT_EQ(sim->ReceivedAtCommands(), kDialogue);
    const auto packets = sim->ReceivedPackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], Bytes(ConnectTemplate.begin(), ConnectTemplate.end()));
    ObexDisconnect(link);
    EXPECT_FALSE(link.state.IsConnected);
    EXPECT_FALSE(sim->InObexMode());
  }
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
}

TEST_F(SessionTest, NoOkAfterTheModeSwitchFailsInitialisationNamingTheMaker) {
  struct Case {
    std::vector<std::string> reply;
    std::vector<std::string> commands;
  } cases[] = {
      {{"ERROR"}, DialogueThen({"AT+CGMI", "AT+CPROT=?"})},
      // Silence: the probe looks for a late switch before the maker is asked.
      {{}, DialogueThen({"ATZ", "AT+CGMI", "AT+CPROT=?"})},
  };
  for (const Case& c : cases) {
    user.messages.clear();
    sim->ClearReceived();
    sim->SetAtReply("AT+MODE=22", c.reply);
    EXPECT_EQ(ObexConnect(link), ConnectOutcome::InitFailed);
    EXPECT_EQ(user.messages, QStringList{kNoWayForMotorola});
    EXPECT_EQ(sim->ReceivedAtCommands(), c.commands);
    EXPECT_FALSE(link.state.IsConnected);
    EXPECT_FALSE(sim->InObexMode());
    EXPECT_EQ(link.state.PhoneDelay, 700) << "kept from the model query";
  }
}

TEST_F(SessionTest, RefusedConnectShowsBothMessages) {
  sim->AddFault(Fault::AnswerCode(0xC3).On(kOpConnect));
  EXPECT_EQ(ObexConnect(link), ConnectOutcome::ConnectFailed);
  EXPECT_EQ(user.messages,
            (QStringList{ResponseCodeMessage(0xC3),
                         QStringLiteral("Connection failed! Restart phone & program !!!")}));
  EXPECT_FALSE(link.state.IsConnected);
}

TEST_F(SessionTest, DisconnectWithoutAnAnswerStillEndsTheSession) {
  Connect();
  sim->AddFault(Fault::NoAnswer().On(kOpDisconnect));
  ObexDisconnect(link);
  EXPECT_FALSE(link.state.IsConnected);
  EXPECT_EQ(user.messages, QStringList{QStringLiteral("$Error or unhandled code! 0x00")});
  EXPECT_EQ(sim->ReceivedPackets(),
            std::vector<Bytes>{Bytes(DisconnectTemplate.begin(), DisconnectTemplate.end())});
}

TEST_F(SessionTest, APendingCancelDoesNotCutTheDisconnect) {
  // After a Cancel the session ends with a DISCONNECT. A phone back in
  // command mode would never answer an ABORT sent after it, and the program
  // would sit out the whole answer wait; the phone here stays in OBEX mode
  // so such an ABORT would show.
  Connect();
  sim->AddFault(Fault::Raw(ToBytes({0xA0, 0x00, 0x03})).On(kOpDisconnect));
  sim->ClearReceived();
  link.state.AbortRequested = true;
  ObexDisconnect(link);
  EXPECT_FALSE(link.state.IsConnected);
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
  EXPECT_EQ(sim->ReceivedPackets(),
            std::vector<Bytes>{Bytes(DisconnectTemplate.begin(), DisconnectTemplate.end())});
  link.state.AbortRequested = false;
}

// The processor time the calling thread has used.
std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

TEST_F(SessionTest, ACancelDuringTheAtDialogueLetsItEndQuietlyThenEndsTheSession) {
  // The window closes (a Cancel) while a slow modem is still answering the
  // dialogue: the modem switches all the same, and the session the CONNECT
  // may have opened ends with a DISCONNECT.
  sim->SetLinkPace(115200, std::chrono::milliseconds(40));
  link.state.AbortRequested = true;
  const auto wallBefore = std::chrono::steady_clock::now();
  const auto cpuBefore = ThreadCpuTime();
  EXPECT_NE(ObexConnect(link), ConnectOutcome::Connected);
  const auto cpu = ThreadCpuTime() - cpuBefore;
  const auto wall = std::chrono::steady_clock::now() - wallBefore;
  link.state.AbortRequested = false;
  EXPECT_EQ(sim->ReceivedAtCommands(), kDialogue);
  EXPECT_FALSE(link.state.IsConnected);
  EXPECT_FALSE(sim->InObexMode());
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
  // Waiting for the modem's lines costs no processor time: the raised
  // Cancel must not turn the dialogue's waits into a busy loop.
  EXPECT_LT(cpu * 10, wall);
}

TEST(FinalResultLine, EndsAPauseOnlyAtAWholeLine) {
  struct Case {
    const char* text;
    bool startsLine;
    bool final;
  } cases[] = {
      {"OK\r\n", true, true},
      {"OK\r\n", false, false},
      {"ATZ\r\r\nOK\r\n", true, true},
      {"+GMM: \"MODEL=V3\"\r\nOK\r", true, false},
      {"\r\nERROR\r\n", false, true},
      {"BOOK\r\n", true, false},
      {"OK", true, false},
      {"", true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HasFinalResultLine(QByteArray(c.text), c.startsLine), c.final) << c.text;
  }
}

TEST_F(SessionTest, AtRepliesInEveryShapeAreReadWhole) {
  struct Case {
    const char* what;
    std::function<void(telefilo::sim::PhoneSim&)> arrange;
    ConnectOutcome outcome;
    QStringList messages;
    std::vector<std::string> commands = kDialogue;
  };
  const Case cases[] = {
      {"trickled byte by byte",
       [](auto& s) { s.SetTrickle(std::chrono::milliseconds(1)); },
       ConnectOutcome::Connected,
       {}},
      {"echo on", [](auto& s) { s.SetAtEcho(true); }, ConnectOutcome::Connected, {}},
      {"split around its result line",
       [](auto& s) {
         s.SetAtReplyPause("AT+GMM", std::string("+GMM: \"MODEL=V3\"\r\nO").size(),
                           std::chrono::milliseconds(30));
       },
       ConnectOutcome::Connected,
       {}},
      // The phone switched but answered late: the probe finds it in OBEX mode.
      {"OK only after the bound",
       [](auto& s) {
         s.SetAtReplyPause("AT+MODE=22", 0, Pacing::Scaled(2000) + std::chrono::milliseconds(150));
       },
       ConnectOutcome::Connected,
       {}},
      // A modem slow to reset: its late "OK" belongs to ATZ, not to the model
      // query (whose reply follows a moment later) or the mode switch.
      {"reset's OK only after its bound",
       [](auto& s) {
         s.SetAtReplyPause("ATZ", 0, Pacing::Scaled(100) + std::chrono::milliseconds(20));
         s.SetAtReplyPause("AT+GMM", 0, std::chrono::milliseconds(30));
       },
       ConnectOutcome::Connected,
       {}},
      {"reset's OK late, then a refused mode switch",
       [](auto& s) {
         s.SetAtReplyPause("ATZ", 0, Pacing::Scaled(100) + std::chrono::milliseconds(20));
         s.SetAtReplyPause("AT+GMM", 0, std::chrono::milliseconds(30));
         s.SetAtReply("AT+MODE=22", {"ERROR"});
       },
       ConnectOutcome::InitFailed,
       {kNoWayForMotorola},
       DialogueThen({"AT+CGMI", "AT+CPROT=?"})},
      // So slow to reset that the probe goes unanswered and every reply up to
      // the mode switch's comes behind it: each result line is counted for
      // its own command.
      {"every reply late behind a slow reset, then a refused mode switch",
       [](auto& s) {
         s.SetAtReplyPause("ATZ", 0, Pacing::Scaled(2000) + std::chrono::milliseconds(50));
         s.SetAtReply("AT+MODE=22", {"ERROR"});
       },
       ConnectOutcome::InitFailed,
       {kNoWayForMotorola},
       DialogueThen({"AT+CGMI", "AT+CPROT=?"})},
  };
  Pacing::SetScale(0.2);  // the ATZ bound is 20 ms: room for a trickled "OK"
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    link.port.PortClose();
    sim.reset();
    telefilo::sim::PhoneSimOptions options;
    options.record = true;
    options.root = root.path().toStdString();
    sim = std::make_unique<telefilo::sim::PhoneSim>(options);
    link.port.SetPortNum(QString::fromStdString(sim->SlavePath()));
    link.port.PortOpen();
    user.messages.clear();
    c.arrange(*sim);
    EXPECT_EQ(ObexConnect(link), c.outcome);
    EXPECT_EQ(user.messages, c.messages);
    EXPECT_EQ(sim->ReceivedAtCommands(), c.commands);
    if (c.outcome == ConnectOutcome::Connected) {
      EXPECT_EQ(link.state.PhoneDelay, 700) << link.ModemReply.toStdString();
      ObexDisconnect(link);
    }
  }
}

}  // namespace
