// SPDX-License-Identifier: GPL-3.0-or-later
#include <QString>

#include "PhoneSimFixture.h"

namespace telefilo::sim::test {
namespace {

// Three-byte answers made of the code and a length of 3. kGetContinue is sent as a bare request to
// continue a GET.
const Bytes kSuccess{0xA0, 0x00, 0x03};
const Bytes kAbort{0xFF, 0x00, 0x03};
const Bytes kGetContinue{0x83, 0x00, 0x03};

class FaultTest : public PhoneSimTest {};

// Faults on the same opcode are used in the order they were added. The third answer claims 0xFFFF
// bytes but sends only four, so only four are read. Once all three are used up, the phone answers
// itself with 0xC0 because no GET is under way. This test sends four requests, so the fifth
// recorded packet must come from Connect.
TEST_F(FaultTest, ScriptedRawAnswersAreUsedInOrder) {
  Connect();
  phone->AddFault(Fault::Raw({0x90, 0x00, 0x06, 0x48, 0x00, 0x03}).On(0x83));
  phone->AddFault(Fault::Raw({0xD0, 0x00, 0x03}).On(0x83));
  phone->AddFault(Fault::Raw({0x90, 0xFF, 0xFF, 0x48}).On(0x83));
  EXPECT_EQ(client->Exchange(GetFileRequest(u"a.jpg")),
            (Bytes{0x90, 0x00, 0x06, 0x48, 0x00, 0x03}));
  EXPECT_EQ(client->Exchange(kGetContinue), (Bytes{0xD0, 0x00, 0x03}));
  client->Write(GetFileRequest(u"a.jpg"));
  EXPECT_EQ(client->Read(4), (Bytes{0x90, 0xFF, 0xFF, 0x48}));
  // All three consumed: the phone answers for itself again. A raw answer has
  // no effect on the phone, so no GET is in progress.
  EXPECT_EQ(client->Exchange(kGetContinue), (Bytes{0xC0, 0x00, 0x03}));
  EXPECT_EQ(phone->ReceivedPackets().size(), 5u);
}

// The fault matches only a GET named a.jpg. SETPATH requests and a GET for another name get real
// answers. After one match the fault is used up.
TEST_F(FaultTest, CodeMatchesByOpcodeAndName) {
  Connect();
  phone->AddFault(Fault::AnswerCode(0xC4).On(0x83).Named("a.jpg"));
  EXPECT_EQ(client->Exchange(SetPathChild(u"Sounds")), kSuccess);  // other opcode
  EXPECT_EQ(client->Exchange(SetPathRoot()), kSuccess);
  EXPECT_EQ(client->Exchange(GetFileRequest(u"Tom & Jerry's.mp3"))[0], 0x90);  // other name
  EXPECT_EQ(client->Exchange(GetFileRequest(u"a.jpg")), (Bytes{0xC4, 0x00, 0x03}));
  EXPECT_EQ(client->Exchange(GetFileRequest(u"a.jpg"))[0], 0x90);  // consumed
}

TEST_F(FaultTest, NamesMatchInUtf8AndAsQString) {
  memory.AddFile("caf\xC3\xA9.jpg", Pattern(5));
  Connect();
  // A name given as a QString and a name given as UTF-8 bytes both match the same request name.
  // The two faults are used in the order they were added.
  phone->AddFault(Fault::AnswerCode(0xC1).On(0x83).Named(QString::fromUtf8("caf\xC3\xA9.jpg")));
  phone->AddFault(Fault::AnswerCode(0xC3).On(0x83).Named(std::string("caf\xC3\xA9.jpg")));
  EXPECT_EQ(client->Exchange(GetFileRequest(u"caf\u00E9.jpg")), (Bytes{0xC1, 0x00, 0x03}));
  EXPECT_EQ(client->Exchange(GetFileRequest(u"caf\u00E9.jpg")), (Bytes{0xC3, 0x00, 0x03}));
  EXPECT_EQ(client->Exchange(GetFileRequest(u"caf\u00E9.jpg"))[0], 0x90);
}

TEST_F(FaultTest, AlwaysFaultStaysAndClearFaultsRemovesIt) {
  Connect();
  // Always keeps the fault after each match. The PUT of x.bin gets 0xCD three times and never
  // creates the file, until ClearFaults lets the fourth PUT succeed.
  phone->AddFault(Fault::AnswerCode(0xCD).On(0x82).Always());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(client->Exchange(Packet(
                  0x82, {ConnectionId(), NameHeader(u"x.bin"), BodyHeader(Ascii("x"), true)})),
              (Bytes{0xCD, 0x00, 0x03}));
  }
  EXPECT_FALSE(std::filesystem::exists(memory.Path() / "x.bin"));
  phone->ClearFaults();
  EXPECT_EQ(client->Exchange(
                Packet(0x82, {ConnectionId(), NameHeader(u"x.bin"), BodyHeader(Ascii("x"), true)})),
            kSuccess);
}

// With 100-byte packets, a.jpg takes several answers to send. Continue requests carry no name, yet
// they match by the name of the GET under way. Skipping(2) lets two matches pass, so the third
// gets 0xC3.
TEST_F(FaultTest, ContinuePacketsMatchByTheNameOfTheGetInProgress) {
  phone->SetMaxPacket(100);
  Connect();
  phone->AddFault(Fault::AnswerCode(0xC3).On(0x83).Named("a.jpg").Skipping(2));
  EXPECT_EQ(client->Exchange(GetFileRequest(u"a.jpg"))[0], 0x90);  // passes (1)
  EXPECT_EQ(client->Exchange(kGetContinue)[0], 0x90);              // passes (2)
  EXPECT_EQ(client->Exchange(kGetContinue), (Bytes{0xC3, 0x00, 0x03}));
  // The error ended the GET.
  EXPECT_EQ(client->Exchange(kGetContinue), (Bytes{0xC0, 0x00, 0x03}));
}

// A listing GET has no name, so its continue packets match the empty name. After one skip, the raw
// success answer is used.
TEST_F(FaultTest, ListingContinueMatchesTheEmptyName) {
  phone->SetMaxPacket(64);
  Connect();
  phone->AddFault(Fault::Raw({0xA0, 0x00, 0x03}).On(0x83).Named("").Skipping(1));
  EXPECT_EQ(client->Exchange(ListingRequest())[0], 0x90);
  EXPECT_EQ(client->Exchange(kGetContinue), kSuccess);
}

// The phone receives the SETPATH, so two packets are counted with the one from Connect. It does
// not answer, and the folder stays at "/".
TEST_F(FaultTest, NoAnswerLeavesTheRequestWithoutEffect) {
  Connect();
  phone->AddFault(Fault::NoAnswer().On(0x85));
  client->Write(SetPathChild(u"Pictures"));
  ASSERT_TRUE(phone->WaitForPackets(2, kBound));
  // The first bytes on the line are the answer to the next request.
  EXPECT_EQ(client->Exchange(kAbort), kSuccess);
  EXPECT_EQ(phone->CurrentFolder(), "/");
}

// Only the first five bytes of the real answer are sent. The next bytes to arrive are the answer
// to the abort.
TEST_F(FaultTest, CutShortSendsTheStartOfTheRealAnswerOnly) {
  Connect();
  phone->AddFault(Fault::CutShort(5).On(0x83));
  client->Write(GetFileRequest(u"Tom & Jerry's.mp3"));
  EXPECT_EQ(client->Read(5), (Bytes{0x90, 0x00, 0x10, 0x48, 0x00}));
  EXPECT_EQ(client->Exchange(kAbort), kSuccess);  // nothing else came before it
}

// The two extra bytes come before the real SETPATH answer, and the change of folder still happens.
TEST_F(FaultTest, PrefixBytesComeBeforeTheRealAnswer) {
  Connect();
  phone->AddFault(Fault::Prefix({0x55, 0x66}).On(0x85));
  client->Write(SetPathChild(u"Pictures"));
  EXPECT_EQ(client->Read(5), (Bytes{0x55, 0x66, 0xA0, 0x00, 0x03}));
  EXPECT_EQ(phone->CurrentFolder(), "/Pictures");
}

// A fault with no opcode matches whatever request comes next, and then it is used up.
TEST_F(FaultTest, FaultWithoutOpcodeMatchesTheNextRequest) {
  Connect();
  phone->AddFault(Fault::AnswerCode(0xC8));
  EXPECT_EQ(client->Exchange(SetPathChild(u"Pictures")), (Bytes{0xC8, 0x00, 0x03}));
  EXPECT_EQ(client->Exchange(SetPathChild(u"Pictures")), kSuccess);
}

TEST_F(FaultTest, TrickledAnswerArrivesWholeAndSlowly) {
  Connect();
  phone->SetTrickle(std::chrono::milliseconds(2));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(client->Exchange(SetPathChild(u"Pictures")), kSuccess);
  // Each byte waits its pause before it goes: a lower bound, not a guess.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6));
  phone->SetTrickle(std::chrono::milliseconds(0));
  EXPECT_EQ(client->Exchange(SetPathParent()), kSuccess);
}

TEST_F(FaultTest, HangUpInTheMiddleOfAnAnswer) {
  Connect();
  phone->AddFault(Fault::HangUp(5).On(0x83));
  client->Write(GetFileRequest(u"a.jpg"));
  // Five bytes of the real answer arrive, and then the line is closed.
  EXPECT_EQ(client->Read(5), (Bytes{0x90, 0x04, 0xD8, 0x48, 0x04}));
  EXPECT_TRUE(client->WaitForHangUp());
  EXPECT_TRUE(client->Read(1, std::chrono::milliseconds(0)).empty());
  EXPECT_TRUE(phone->HungUp());  // set before the line dropped
}

}  // namespace
}  // namespace telefilo::sim::test
