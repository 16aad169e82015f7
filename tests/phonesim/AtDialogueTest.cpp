#include "PhoneSimFixture.h"

namespace telefilo::sim::test {
namespace {

using Lines = std::vector<std::string>;

struct AtCase {
  const char* command;
  Lines reply;
};

class AtDialogueTest : public PhoneSimTest {};

TEST_F(AtDialogueTest, AnswersEachCommandWithoutEcho) {
  const AtCase cases[] = {
      {"ATZ", {"OK"}},      {"AT+GMM", {"+GMM: \"MODEL=V3\"", "OK"}},
      {"atz", {"OK"}},      {"AT+CGMI", {"+CGMI: \"Motorola CE, Copyright 2000\"", "OK"}},
      {"HELLO", {"ERROR"}}, {"AT+MODE=2", {"ERROR"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(client->Command(c.command), c.reply) << c.command;
  }
  EXPECT_FALSE(phone->InObexMode());
}

TEST_F(AtDialogueTest, RepliesAreTextThenCrLfByteForByte) {
  client->WriteText("AT+GMM\r\n");
  const std::string expected = "+GMM: \"MODEL=V3\"\r\nOK\r\n";
  EXPECT_EQ(Text(client->Read(expected.size())), expected);
}

TEST_F(AtDialogueTest, ModelLineCanBeSetWhileRunning) {
  phone->SetModelLine("+GMM: \"MODEL=V600\"");
  EXPECT_EQ(client->Command("AT+GMM"), (Lines{"+GMM: \"MODEL=V600\"", "OK"}));
}

TEST_F(AtDialogueTest, EmptyLinesAndBareLineFeedsAreIgnored) {
  client->WriteText("\r\n\r\n\nATZ\r");
  EXPECT_EQ(client->ReadLine(), "OK");
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});  // nothing else was queued before it
  EXPECT_EQ(phone->ReceivedAtCommands(), (Lines{"ATZ", "ATZ"}));
}

TEST_F(AtDialogueTest, ModeSwitchAnswersOkAndEntersObex) {
  EXPECT_EQ(client->Command("AT+MODE=22"), Lines{"OK"});
  EXPECT_TRUE(phone->InObexMode());
  EXPECT_EQ(phone->ReceivedAtCommands(), Lines{"AT+MODE=22"});
}

TEST_F(AtDialogueTest, ObexRequestInTheSameWriteAsTheModeSwitchIsServed) {
  // The LF after the CR of AT+MODE=22 must not be taken for an OBEX opcode.
  Bytes bytes = Ascii("AT+MODE=22\r\n");
  const Bytes connect = ConnectRequest();
  bytes.insert(bytes.end(), connect.begin(), connect.end());
  client->Write(bytes);
  EXPECT_EQ(client->ReadLine(), "OK");
  const Bytes answer = client->ReadAnswer();
  ASSERT_EQ(answer.size(), 31u);
  EXPECT_EQ(answer[0], 0xA0);
  EXPECT_EQ(phone->ReceivedPackets(), std::vector<Bytes>{connect});
}

TEST_F(AtDialogueTest, OverriddenModeSwitchErrorStaysInAtMode) {
  phone->SetAtReply("AT+MODE=22", {"ERROR"});
  EXPECT_EQ(client->Command("AT+MODE=22"), Lines{"ERROR"});
  EXPECT_FALSE(phone->InObexMode());
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
}

TEST_F(AtDialogueTest, CommandWithEmptyOverrideIsIgnored) {
  phone->SetAtReply("AT+GMM", {});
  client->WriteText("AT+GMM\r\nATZ\r\n");
  // The first reply on the line is the one to ATZ.
  EXPECT_EQ(client->ReadLine(), "OK");
  EXPECT_EQ(phone->ReceivedAtCommands(), (Lines{"AT+GMM", "ATZ"}));
  phone->ClearAtReplies();
  EXPECT_EQ(client->Command("AT+GMM"), (Lines{"+GMM: \"MODEL=V3\"", "OK"}));
}

TEST_F(AtDialogueTest, GarbageBeforeAttentionIsSkipped) {
  // A CONNECT sent before the mode switch is line noise to the modem.
  client->Write(ConnectRequest());
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
  EXPECT_EQ(phone->ReceivedAtCommands(), Lines{"ATZ"});
  EXPECT_TRUE(phone->ReceivedPackets().empty());
}

TEST_F(AtDialogueTest, OverlongLineIsAnError) {
  EXPECT_EQ(client->Command("AT" + std::string(1000, 'X')), Lines{"ERROR"});
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
}

TEST_F(AtDialogueTest, ClientCanCloseAndReopenThePort) {
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
  client.reset();
  client = std::make_unique<SimClient>(phone->SlavePath());
  EXPECT_EQ(client->Command("ATZ"), Lines{"OK"});
}

}  // namespace
}  // namespace telefilo::sim::test
