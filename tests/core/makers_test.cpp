// SPDX-License-Identifier: GPL-3.0-or-later
// Each maker's way into OBEX mode and back, against the simulated phone
// speaking that maker's dialect over a pseudo-terminal; and a phone left in
// OBEX mode, found by the probe that comes before the AT dialogue.
#include <functional>

#include "PhoneFixture.h"
#include "RemoteNavigation.h"
#include "RemoteRequests.h"

using namespace telefilo;
using telefilo::sim::Maker;
using telefilo::sim::PhoneSim;
using namespace std::chrono_literals;

namespace {

using Commands = std::vector<std::string>;

// The AT commands as the phone records them: the probe's "ATZ" (behind its
// four OBEX bytes) first, then the dialogue.
const Commands kDialogue = {"ATZ", "ATZ", "AT+GMM", "AT+MODE=22"};

// Appends a maker's own commands to the shared dialogue, giving the full list the phone records
// when AT+MODE=22 fails and the link has to look further.
Commands DialogueThen(std::initializer_list<std::string> more) {
  Commands commands = kDialogue;
  commands.insert(commands.end(), more);
  return commands;
}

// ReceivedPackets records all eight bytes as one packet when the phone is in OBEX mode, while a
// phone in command mode records the ATZ behind them, which is why kDialogue starts with two ATZ.
const Bytes kProbe = ToBytes({0xFF, 0x00, 0x08, 0xCB, 'A', 'T', 'Z', '\r'});
// Copies of the templates as vectors, in the form the phone's recorded packets and bytes take.
const Bytes kConnect(ConnectTemplate.begin(), ConnectTemplate.end());
const Bytes kDisconnect(DisconnectTemplate.begin(), DisconnectTemplate.end());

Bytes Ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Concatenates the parts in order, for comparison with the raw byte stream the phone recorded.
Bytes Joined(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// The opening shared by every failure message; Refused and NoWay build the rest, so expected texts
// match the program's to the character.
const QString kInitFailed = QStringLiteral("OBEX initialization failed !!!");

// For a modem that answers one named command with something other than success, e.g.
// Refused("PHONESIM", "AT+CPROT=0").
QString Refused(const QString& maker, const QString& command) {
  return QStringLiteral("%1 The phone's maker is \"%2\"; its modem refused %3.")
      .arg(kInitFailed, maker, command);
}

// For a modem that refused AT+MODE=22 and whose AT+CPROT=? reply lists no protocol 0, so the link
// has nothing left to try.
QString NoWay(const QString& maker) {
  return QStringLiteral(
             "%1 The phone's maker is \"%2\"; its modem refused AT+MODE=22 and offers no OBEX "
             "through AT+CPROT, and the program knows no other way to switch it.")
      .arg(kInitFailed, maker);
}

// One maker's expected traffic: the AT commands of a connect counted from the probe, the ones sent
// after the DISCONNECT, and the switch the link records.
struct MakerCase {
  const char* what;
  Maker maker;
  Commands connect;     // the AT commands of the connect
  Commands disconnect;  // those after the DISCONNECT
  ObexSwitch how;
};

// Only the Motorola case connects with the plain dialogue; the rest go on to AT+CGMI after
// AT+MODE=22 fails, and only the Siemens case sends anything after the DISCONNECT.
const MakerCase kMakers[] = {
    {"motorola", Maker::Motorola, kDialogue, {}, ObexSwitch::Mode22},
    {"sony ericsson",
     Maker::SonyEricsson,
     DialogueThen({"AT+CGMI", "AT*EOBEX"}),
     {},
     ObexSwitch::Eobex},
    {"ericsson", Maker::Ericsson, DialogueThen({"AT+CGMI", "AT*EOBEX"}), {}, ObexSwitch::Eobex},
    {"siemens",
     Maker::Siemens,
     DialogueThen({"AT+CGMI", "AT^SQWE?", "AT^SQWE=3"}),
     {"+++", "AT^SQWE=0"},
     ObexSwitch::Sqwe},
    {"other",
     Maker::Other,
     DialogueThen({"AT+CGMI", "AT+CPROT=?", "AT+CPROT=0"}),
     {},
     ObexSwitch::Cprot},
};

// Reopens the link against a fresh simulated phone for each case, so no case sees another's
// recorded traffic, replies or mode.
class MakersTest : public PhoneFixture {
 protected:
  // A phone of `maker` on a new line, and the link opened on it.
  void Plug(Maker maker, bool startInObex = false) {
    // The old port is closed before the old simulator is dropped and is reopened on the new
    // simulator's slave path below, so each case starts on a line of its own.
    link.port.PortClose();
    sim.reset();
    telefilo::sim::PhoneSimOptions options;
    // Recording is what gives ReceivedAtCommands, ReceivedPackets and ReceivedBytes something to
    // compare.
    options.record = true;
    options.root = root.path().toStdString();
    options.maker = maker;
    options.startInObex = startInObex;
    sim = std::make_unique<PhoneSim>(options);
    // A Siemens modem takes neither the escape nor OBEX within most of the
    // second the program gives it.
    sim->SetSwitchGuard(Pacing::Scaled(900));
    link.port.SetPortNum(QString::fromStdString(sim->SlavePath()));
    link.port.PortOpen();
    // Messages left by an earlier case are cleared so each case's empty-messages check sees only
    // its own.
    user.messages.clear();
  }

  // The root folder of the fixture's phone, listed over the session.
  void ExpectRootListed() {
    // The fixture's root holds three entries, Pictures first and hello.txt last; the size check
    // streams the user messages so a failed listing says why.
    const QList<RemoteRow> rows = RefreshRemoteList(link);
    ASSERT_EQ(rows.size(), 3) << user.messages.join(" | ").toStdString();
    EXPECT_EQ(rows[0].caption, QStringLiteral("Pictures"));
    EXPECT_EQ(rows[2].caption, QStringLiteral("hello.txt"));
  }
};

// For every maker and reply shape: connect, check the commands and the recorded switch, list,
// disconnect with only the maker's way back, then connect again the same way to show the phone was
// left in command mode.
TEST_F(MakersTest, EachMakersPhoneConnectsInEveryReplyShapeAndGoesBackToCommandMode) {
  struct Shape {
    const char* what;
    std::function<void(PhoneSim&, const MakerCase&)> arrange;
  };
  const Shape shapes[] = {
      {"whole replies", [](PhoneSim&, const MakerCase&) {}},
      {"byte by byte", [](PhoneSim& s, const MakerCase&) { s.SetTrickle(1ms); }},
      // Each reply beyond the AT+MODE=22 dialogue comes in two parts, the
      // first cut inside its first line.
      {"split replies",
       [](PhoneSim& s, const MakerCase& m) {
         // Starts at kDialogue.size(), so only the maker's own replies are split; for the Motorola
         // case connect equals kDialogue and this loop adds nothing.
         for (std::size_t i = kDialogue.size(); i < m.connect.size(); ++i) {
           s.SetAtReplyPause(m.connect[i], 4, 10ms);
         }
         for (const std::string& command : m.disconnect) s.SetAtReplyPause(command, 1, 10ms);
       }},
  };
  // Room for a trickled reply within the shortest bounds.
  Pacing::SetScale(0.1);
  for (const MakerCase& m : kMakers) {
    for (const Shape& shape : shapes) {
      SCOPED_TRACE(std::string(m.what) + ", " + shape.what);
      Plug(m.maker);
      shape.arrange(*sim, m);
      ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected)
          << user.messages.join(" | ").toStdString();
      EXPECT_EQ(sim->ReceivedAtCommands(), m.connect);
      EXPECT_EQ(link.modeSwitch, m.how);
      EXPECT_EQ(link.state.PhoneDelay, 700);
      ASSERT_NO_FATAL_FAILURE(ExpectRootListed());

      // Clearing before the DISCONNECT leaves only the way back in the record, so it can be
      // compared with m.disconnect alone.
      sim->ClearReceived();
      ObexDisconnect(link);
      EXPECT_FALSE(link.state.IsConnected);
      EXPECT_EQ(sim->ReceivedAtCommands(), m.disconnect);
      // Exactly one packet after the clear: the DISCONNECT, with no probe or CONNECT sent on the
      // way back.
      EXPECT_EQ(sim->ReceivedPackets(), std::vector<Bytes>{kDisconnect});
      EXPECT_FALSE(sim->InObexMode());
      EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();

      // Left as it was found: the same way in works again.
      sim->ClearReceived();
      ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected)
          << user.messages.join(" | ").toStdString();
      EXPECT_EQ(sim->ReceivedAtCommands(), m.connect);
      ObexDisconnect(link);
    }
  }
}

// ReceivedBytes keeps every byte in arrival order, so this pins that nothing comes between the
// probe and the dialogue and that each AT command ends in "\r\n".
TEST_F(MakersTest, MotorolaDialogueIsUnchangedAfterTheProbe) {
  ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected);
  ObexDisconnect(link);
  EXPECT_EQ(sim->ReceivedBytes(),
            Joined({kProbe, Ascii("ATZ\r\nAT+GMM\r\nAT+MODE=22\r\n"), kConnect, kDisconnect}));
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
}

// Other reply forms must still lead to the same switch: the maker from AT+GMI when AT+CGMI fails,
// a quoted maker behind its prefix, echoed commands, a Siemens modem in mode 1, and protocol 0
// inside a range.
TEST_F(MakersTest, OtherFormsOfTheMakersAnswersStillFindTheirWay) {
  struct Case {
    const char* what;
    Maker maker;
    std::function<void(PhoneSim&)> arrange;
    Commands connect;
    ObexSwitch how;
  };
  const Case cases[] = {
      {"AT+CGMI refused, AT+GMI answered", Maker::Other,
       [](PhoneSim& s) { s.SetAtReply("AT+CGMI", {"ERROR"}); },
       DialogueThen({"AT+CGMI", "AT+GMI", "AT+CPROT=?", "AT+CPROT=0"}), ObexSwitch::Cprot},
      {"a quoted maker behind its prefix", Maker::SonyEricsson,
       [](PhoneSim& s) {
         s.SetAtReply("AT+CGMI", {"+CGMI: \"Sony Ericsson\"", "OK"});
       },
       DialogueThen({"AT+CGMI", "AT*EOBEX"}), ObexSwitch::Eobex},
      {"echo on", Maker::Ericsson, [](PhoneSim& s) { s.SetAtEcho(true); },
       DialogueThen({"AT+CGMI", "AT*EOBEX"}), ObexSwitch::Eobex},
      {"a Siemens modem in another mode is set back first", Maker::Siemens,
       [](PhoneSim& s) { s.SetSqweMode(1); },
       DialogueThen({"AT+CGMI", "AT^SQWE?", "AT^SQWE=0", "AT^SQWE=3"}), ObexSwitch::Sqwe},
      {"protocol 0 within a range", Maker::Other,
       [](PhoneSim& s) {
         // Protocol 0 here appears only within "0-2", which ListsObexProtocol still counts.
         s.SetAtReply("AT+CPROT=?", {"+CPROT: (1,0-2),(\"1.0\")", "OK"});
       },
       DialogueThen({"AT+CGMI", "AT+CPROT=?", "AT+CPROT=0"}), ObexSwitch::Cprot},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug(c.maker);
    c.arrange(*sim);
    ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected)
        << user.messages.join(" | ").toStdString();
    EXPECT_EQ(sim->ReceivedAtCommands(), c.connect);
    EXPECT_EQ(link.modeSwitch, c.how);
    ASSERT_NO_FATAL_FAILURE(ExpectRootListed());
    ObexDisconnect(link);
    EXPECT_FALSE(sim->InObexMode());
    EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
  }
}

// Each refusal must end InitFailed with exactly one message and the phone out of OBEX mode; with
// the replies reset, the next connect must then succeed.
TEST_F(MakersTest, RefusedSwitchesSayWhyAndLeaveThePhoneFitForTheNextTry) {
  struct Case {
    const char* what;
    Maker maker;
    std::function<void(PhoneSim&)> arrange;
    Commands connect;
    QString message;
  };
  const Case cases[] = {
      {"a Motorola without AT+MODE=22", Maker::Motorola,
       [](PhoneSim& s) { s.SetAtReply("AT+MODE=22", {"ERROR"}); },
       DialogueThen({"AT+CGMI", "AT+CPROT=?"}), NoWay("Motorola CE, Copyright 2000")},
      {"a Siemens taken for a Sony Ericsson", Maker::Siemens,
       [](PhoneSim& s) {
         // The maker the modem names, not the phone behind it, picks the switch: this Siemens
         // phone is sent AT*EOBEX and refuses it.
         s.SetAtReply("AT+CGMI", {"SONY ERICSSON", "OK"});
       },
       DialogueThen({"AT+CGMI", "AT*EOBEX"}), Refused("SONY ERICSSON", "AT*EOBEX")},
      {"a Sony Ericsson taken for a Siemens", Maker::SonyEricsson,
       [](PhoneSim& s) {
         s.SetAtReply("AT+CGMI", {"SIEMENS", "OK"});
       },
       DialogueThen({"AT+CGMI", "AT^SQWE?"}), Refused("SIEMENS", "AT^SQWE?")},
      {"an Ericsson taken for another maker", Maker::Ericsson,
       [](PhoneSim& s) {
         s.SetAtReply("AT+CGMI", {"NOKIA", "OK"});
       },
       DialogueThen({"AT+CGMI", "AT+CPROT=?"}), NoWay("NOKIA")},
      {"AT+CPROT without protocol 0", Maker::Other,
       [](PhoneSim& s) {
         // Neither the range 1-2 nor 10 contains protocol 0, so the link stops after AT+CPROT=?
         // without trying AT+CPROT=0.
         s.SetAtReply("AT+CPROT=?", {"+CPROT: (1-2,10)", "OK"});
       },
       DialogueThen({"AT+CGMI", "AT+CPROT=?"}), NoWay("PHONESIM")},
      {"AT+CPROT=0 refused", Maker::Other,
       [](PhoneSim& s) { s.SetAtReply("AT+CPROT=0", {"NO CARRIER"}); },
       DialogueThen({"AT+CGMI", "AT+CPROT=?", "AT+CPROT=0"}), Refused("PHONESIM", "AT+CPROT=0")},
      {"a Siemens modem that keeps another mode", Maker::Siemens,
       [](PhoneSim& s) {
         // In mode 2 the link first asks for mode 0; that refused, it stops before AT^SQWE=3.
         s.SetSqweMode(2);
         s.SetAtReply("AT^SQWE=0", {"+CME ERROR: 3"});
       },
       DialogueThen({"AT+CGMI", "AT^SQWE?", "AT^SQWE=0"}), Refused("SIEMENS", "AT^SQWE=0")},
      {"no maker named", Maker::Other,
       [](PhoneSim& s) {
         // With AT+CGMI refused and AT+GMI naming nothing, no maker is known and no AT+CPROT
         // command is sent.
         s.SetAtReply("AT+CGMI", {"ERROR"});
         s.SetAtReply("AT+GMI", {"", "OK"});
       },
       DialogueThen({"AT+CGMI", "AT+GMI"}),
       kInitFailed +
           QStringLiteral(" The modem refused AT+MODE=22 and did not name its maker (AT+CGMI, "
                          "AT+GMI).")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Plug(c.maker);
    // Mode 0 before `arrange`, so only a case that sets its own mode starts elsewhere; set again
    // before the retry because that case's mode may still be in effect.
    sim->SetSqweMode(0);
    c.arrange(*sim);
    EXPECT_EQ(ObexConnect(link), ConnectOutcome::InitFailed);
    EXPECT_EQ(user.messages, QStringList{c.message});
    EXPECT_EQ(sim->ReceivedAtCommands(), c.connect);
    EXPECT_FALSE(link.state.IsConnected);
    EXPECT_FALSE(sim->InObexMode());

    user.messages.clear();
    // Replies back to the simulator's own, so the retry meets a phone that answers normally.
    sim->ClearAtReplies();
    sim->SetSqweMode(0);
    EXPECT_EQ(ObexConnect(link), ConnectOutcome::Connected)
        << user.messages.join(" | ").toStdString();
    ObexDisconnect(link);
  }
}

// A phone already in OBEX mode answers the first probe, the link sends a DISCONNECT and probes
// again; what the second probe finds depends on whether the maker's phone leaves OBEX mode on the
// DISCONNECT.
TEST_F(MakersTest, APhoneLeftInObexModeConnectsOnTheNextTry) {
  for (const MakerCase& m : kMakers) {
    SCOPED_TRACE(m.what);
    Plug(m.maker, true);
    ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected)
        << user.messages.join(" | ").toStdString();
    if (m.maker == Maker::Siemens) {
      // It stays in OBEX mode after the DISCONNECT: the probe finds it there
      // again and the session opens at once, at the pace of an unknown model.
      EXPECT_EQ(sim->ReceivedAtCommands(), Commands{});
      EXPECT_EQ(sim->ReceivedPackets(),
                (std::vector<Bytes>{kProbe, kDisconnect, kProbe, kConnect}));
      EXPECT_EQ(link.state.PhoneDelay, 1500);
      // Only a Siemens modem stays in OBEX mode: it goes back the Siemens way.
      EXPECT_EQ(link.modeSwitch, ObexSwitch::Sqwe);
    } else {
      // Back in command mode after the DISCONNECT: the second probe is the
      // first AT command, and the maker's dialogue follows.
      EXPECT_EQ(sim->ReceivedAtCommands(), m.connect);
      EXPECT_EQ(sim->ReceivedPackets(), (std::vector<Bytes>{kProbe, kDisconnect, kConnect}));
      EXPECT_EQ(link.modeSwitch, m.how);
    }
    ASSERT_NO_FATAL_FAILURE(ExpectRootListed());
    sim->ClearReceived();
    ObexDisconnect(link);
    EXPECT_FALSE(sim->InObexMode());
    // Only the Siemens phone is sent the escape and AT^SQWE=0 on the way back; the others need no
    // AT command.
    EXPECT_EQ(sim->ReceivedAtCommands(),
              (m.maker == Maker::Siemens ? Commands{"+++", "AT^SQWE=0"} : Commands{}));
    EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
  }
}

// Whatever a phone left in OBEX mode answers the probe, even a code not accepted for a request, or
// however late its DISCONNECT answer comes, the traffic must match a clean Motorola start.
TEST_F(MakersTest, APhoneLeftInObexModeIsFoundWhateverItAnswersAndHoweverLate) {
  struct Case {
    const char* what;
    telefilo::sim::Fault fault;
  };
  const Case cases[] = {
      // Codes the engine does not accept for a request, refusing the probe.
      {"service unavailable", telefilo::sim::Fault::AnswerCode(0xD3).On(0xFF)},
      {"not implemented", telefilo::sim::Fault::AnswerCode(0xD1).On(0xFF)},
      {"length required", telefilo::sim::Fault::AnswerCode(0xCB).On(0xFF)},
      {"not acceptable", telefilo::sim::Fault::AnswerCode(0xC6).On(0xFF)},
      // The DISCONNECT answered later than the probe's bound: its answer is
      // not the next probe's.
      {"late disconnect", telefilo::sim::Fault::Late(Pacing::Scaled(2500)).On(kOpDisconnect)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A Motorola phone goes back to command mode on the DISCONNECT, so the second probe meets the
    // plain dialogue.
    Plug(Maker::Motorola, true);
    sim->AddFault(c.fault);
    ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected)
        << user.messages.join(" | ").toStdString();
    EXPECT_EQ(sim->ReceivedAtCommands(), kDialogue);
    EXPECT_EQ(sim->ReceivedPackets(), (std::vector<Bytes>{kProbe, kDisconnect, kConnect}));
    EXPECT_EQ(link.modeSwitch, ObexSwitch::Mode22);
    ASSERT_NO_FATAL_FAILURE(ExpectRootListed());
    ObexDisconnect(link);
    EXPECT_FALSE(sim->InObexMode());
  }
}

// When the ABORT goes unanswered, AbortOperation fails, the session counts as lost, and the link
// runs the Siemens way back itself, whether the phone was switched or found in OBEX mode.
TEST_F(MakersTest, ASiemensSessionTheLinkHadToEndGoesBackToCommandMode) {
  for (const bool startInObex : {false, true}) {
    SCOPED_TRACE(startInObex ? "found in OBEX mode" : "switched");
    Plug(Maker::Siemens, startInObex);
    ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected)
        << user.messages.join(" | ").toStdString();
    ASSERT_EQ(link.modeSwitch, ObexSwitch::Sqwe);
    // The phone does not answer the ABORT: the link ends the session itself.
    sim->AddFault(telefilo::sim::Fault::NoAnswer().On(kOpAbort));
    // Cleared so only what follows the ABORT is compared, which is the escape and AT^SQWE=0.
    sim->ClearReceived();
    EXPECT_FALSE(link.AbortOperation());
    EXPECT_TRUE(link.SessionLost());
    EXPECT_FALSE(link.state.IsConnected);
    // Once the way back has been sent, the recorded switch is None.
    EXPECT_EQ(link.modeSwitch, ObexSwitch::None);
    EXPECT_FALSE(sim->InObexMode());
    EXPECT_EQ(sim->ReceivedAtCommands(), (Commands{"+++", "AT^SQWE=0"}));
  }
}

TEST_F(MakersTest, AStopSignalKeepsTheSiemensGuardTimes) {
  Plug(Maker::Siemens);
  sim->SetEscapeTrailingGuard(true);
  ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected)
      << user.messages.join(" | ").toStdString();
  ASSERT_NO_FATAL_FAILURE(ExpectRootListed());
  // The stop signal of a cancelled command is still up during the way back.
  static volatile std::sig_atomic_t stop = 1;
  // The flag stays raised for the whole ObexDisconnect, as if a cancelled command's stop signal
  // were still up, and is lowered at once so no later test sees it.
  SerialPort::SetInterruptFlag(&stop);
  ObexDisconnect(link);
  SerialPort::SetInterruptFlag(nullptr);
  EXPECT_FALSE(sim->InObexMode());
  EXPECT_EQ(sim->ReceivedAtCommands().back(), "AT^SQWE=0");
}

// For every maker, a session dropped in the middle of a listing must not keep a new Link on the
// same phone from connecting and listing.
TEST_F(MakersTest, AProgramEndedInTheMiddleOfASessionLeavesNothingToRestart) {
  for (const MakerCase& m : kMakers) {
    SCOPED_TRACE(m.what);
    Plug(m.maker);
    ASSERT_EQ(ObexConnect(link), ConnectOutcome::Connected);
    // A listing under way when the program ends: the phone waits for the
    // request to go on, in OBEX mode.
    link.state.LoadRequest(FolderListingTemplate);
    // Written straight to the port, so no answer is read; WaitForPackets waits for two packets,
    // the CONNECT and this request, before the port is closed under them.
    link.port.PortWrite(link.state.PacketBuffer.data(), link.state.PacketLength);
    ASSERT_TRUE(sim->WaitForPackets(2, 2s));
    // Closed with no DISCONNECT, leaving the phone in OBEX mode partway through the request.
    link.port.PortClose();

    // A new user and Link, as a program started again would have, on the same simulator line.
    RecordingUser next;
    Link again(next);
    again.state.ListingLines.emplace();
    again.port.SetPortNum(QString::fromStdString(sim->SlavePath()));
    again.port.PortOpen();
    ASSERT_EQ(ObexConnect(again), ConnectOutcome::Connected)
        << next.messages.join(" | ").toStdString();
    EXPECT_EQ(RefreshRemoteList(again).size(), 3);
    ObexDisconnect(again);
    EXPECT_TRUE(next.messages.isEmpty()) << next.messages.join(" | ").toStdString();
    again.port.PortClose();
  }
}

// The reply parsers, tested on literal modem text with no phone attached.
TEST(ModemAnswers, MakerModelAndProtocolsAreReadFromTheirReplies) {
  struct Information {
    const char* reply;
    const char* text;
  } informations[] = {
      {"+CGMI: \"Motorola CE, Copyright 2000\"\r\nOK\r\n", "Motorola CE, Copyright 2000"},
      {"\r\nSIEMENS\r\n\r\nOK\r\n", "SIEMENS"},
      {"AT+CGMI\r\r\nSONY ERICSSON\r\nOK\r\n", "SONY ERICSSON"},
      {"+GMM: \"MODEL=V3\"\r\nOK\r\n", "V3"},
      {"+CGMM: \"K750i\",\"Sony Ericsson\"\r\nOK\r\n", "K750i"},
      {"Model: P100\r\nOK\r\n", "P100"},
      {"+GMI: ACME\x01\x1b[31m\r\nOK\r\n", "ACME[31m"},
      {"OK\r\n", ""},
      {"ERROR\r\n", ""},
      // What the modem says of its own accord before the reply is no maker.
      {"\r\nRING\r\n\r\nSIEMENS\r\nOK\r\n", "SIEMENS"},
      {"+CIEV: 1,3\r\n+CRING: VOICE\r\nNO CARRIER\r\nSONY ERICSSON\r\nOK\r\n", "SONY ERICSSON"},
      {"+CMTI: \"SM\",2\r\n+CGMI: \"Motorola CE\"\r\nOK\r\n", "Motorola CE"},
  };
  for (const Information& i : informations) {
    // The cases show prefixes, quotes, "MODEL=", an echoed command, unsolicited lines such as RING
    // or +CIEV, and control bytes being dropped, with only OK or ERROR giving an empty text; only
    // the first quoted field is kept.
    EXPECT_EQ(ModemInformation(QByteArray(i.reply)), QString::fromLatin1(i.text)) << i.reply;
  }
  // However long the reply, the text is cut to 60 characters.
  EXPECT_EQ(ModemInformation(QByteArray(500, 'x')).size(), 60);

  struct MakerSwitch {
    const char* maker;
    ObexSwitch how;
  } makers[] = {
      {"SONY ERICSSON", ObexSwitch::Eobex}, {"Ericsson", ObexSwitch::Eobex},
      {"SIEMENS", ObexSwitch::Sqwe},        {"BenQ-Siemens", ObexSwitch::Sqwe},
      {"Nokia", ObexSwitch::Cprot},         {"Motorola CE, Copyright 2000", ObexSwitch::Cprot},
  };
  for (const MakerSwitch& m : makers) {
    // Ericsson in a name gives Eobex and Siemens gives Sqwe, whatever the case or position; any
    // other maker, Motorola included, gives Cprot.
    EXPECT_EQ(SwitchForMaker(QString::fromLatin1(m.maker)), m.how) << m.maker;
  }

  struct Protocols {
    const char* reply;
    bool obex;
  } protocols[] = {
      {"+CPROT: (0)\r\nOK\r\n", true},
      {"+CPROT: 0,(\"1.0\"),(8)\r\nOK\r\n", true},
      {"+CPROT: (0-2)\r\nOK\r\n", true},
      {"+CPROT: (1, 0)\r\nOK\r\n", true},
      {"+CPROT: (1-2)\r\nOK\r\n", false},
      {"+CPROT: (10)\r\nOK\r\n", false},
      {"+CPROT: (1),(0)\r\nOK\r\n", false},
      {"+CPROT: (0\r\nOK\r\n", false},
      {"OK\r\n", false},
      {"+CPROT: \r\n", false},
  };
  for (const Protocols& p : protocols) {
    // Protocol 0 counts only within the first list, whether alone, in a range, among others, or as
    // a bare first field; "(1),(0)", an unclosed "(0" and a reply with no list all give false.
    EXPECT_EQ(ListsObexProtocol(QByteArray(p.reply)), p.obex) << p.reply;
  }

  // Other makers' phones take 700 ms whatever the model; AT+MODE=22 phones
  // keep their own rules.
  for (ObexSwitch how : {ObexSwitch::Eobex, ObexSwitch::Sqwe, ObexSwitch::Cprot}) {
    EXPECT_EQ(PhoneDelayFor(how, QStringLiteral("K750i"), 1500), 700);
    EXPECT_EQ(PhoneDelayFor(how, QString(), 1500), 700);
  }
  // For AT+MODE=22 phones the model decides: "MODEL=V600" gives 300, and a model no rule matches
  // gets the third argument back unchanged, 1500 here.
  EXPECT_EQ(PhoneDelayFor(ObexSwitch::Mode22, QStringLiteral("MODEL=V600"), 1500), 300);
  EXPECT_EQ(PhoneDelayFor(ObexSwitch::Mode22, QStringLiteral("K750i"), 1500), 1500);
}

}  // namespace
