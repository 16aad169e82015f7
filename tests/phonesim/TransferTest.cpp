// SPDX-License-Identifier: GPL-3.0-or-later
#include "Framing.h"
#include "PhoneSimFixture.h"

namespace telefilo::sim::test {
namespace {

namespace fs = std::filesystem;

// The phone-style final answer: a 6-byte packet whose only header is 0x49 with header length 3,
// i.e. an End-of-Body carrying no data.
const Bytes kPhoneFinal{0xA0, 0x00, 0x06, 0x49, 0x00, 0x03};
// A bare 3-byte final answer with no headers; set-path, a finished PUT and an abort all get it.
const Bytes kSuccess{0xA0, 0x00, 0x03};
// The 3-byte answer to a PUT packet that is not the last one.
const Bytes kContinue{0x90, 0x00, 0x03};

class TransferTest : public PhoneSimTest {};

TEST_F(TransferTest, RootListingInPhoneForm) {
  Connect();
  // In phone form the whole listing travels in one Continue answer with a 0x48 Body header, and a
  // separate empty End-of-Body answer ends the GET.
  const auto answers = GetAll(ListingRequest());
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0][0], 0x90);
  EXPECT_EQ(answers[0][3], 0x48);
  EXPECT_EQ(answers[1], kPhoneFinal);
  // Folders come before files, and files follow byte order, so "Tom..." precedes "a.jpg"; '&' and
  // the apostrophe are written as entities.
  const std::string expected =
      "<?xml version=\"1.0\"?>\r\n"
      "<!DOCTYPE folder-listing SYSTEM \"obex-folder-listing.dtd\">\r\n"
      "<folder-listing version=\"1.0\">\r\n"
      "<parent-folder/>\r\n"
      "<folder name=\"Pictures\" size=\"0\" type=\"folder\" modified=\"20050315T134501Z\"/>\r\n"
      "<folder name=\"Sounds\" size=\"0\" type=\"folder\" modified=\"20050315T134501Z\"/>\r\n"
      "<file name=\"Tom &amp; Jerry&apos;s.mp3\" size=\"10\" type=\"audio/mp3\" "
      "modified=\"20050315T134501Z\"/>\r\n"
      "<file name=\"a.jpg\" size=\"1234\" type=\"image/jpeg\" modified=\"20050315T134501Z\"/>\r\n"
      "<file name=\"empty.bin\" size=\"0\" type=\"application/octet-stream\" "
      "modified=\"20050315T134501Z\"/>\r\n"
      "</folder-listing>\r\n";
  EXPECT_EQ(Text(Joined(answers)), expected);
}

TEST_F(TransferTest, SubFolderListingInPhoneForm) {
  Connect();
  ASSERT_EQ(client->Exchange(SetPathChild(u"Pictures")), kSuccess);
  const std::string listing = Text(Joined(GetAll(ListingRequest())));
  EXPECT_NE(listing.find("<parent-folder/>\r\n"), std::string::npos);
  EXPECT_NE(listing.find("<folder name=\"Old\" size=\"0\" type=\"folder\""), std::string::npos);
  EXPECT_NE(listing.find("<file name=\"holiday.gif\" size=\"3000\" type=\"image/gif\" "
                         "modified=\"20050315T134501Z\"/>"),
            std::string::npos);
  // The listing follows the current folder, so nothing from the root may appear.
  EXPECT_EQ(listing.find("a.jpg"), std::string::npos);
}

TEST_F(TransferTest, ListingInStandardForm) {
  phone->SetStandardStyle(true);
  Connect();
  const auto rootAnswers = GetAll(ListingRequest());
  // The final answer's first header is at byte 3: a 0xC3 header whose four big-endian bytes at 4-7
  // announce the listing's length, then the 0x49 header at byte 8.
  ASSERT_EQ(rootAnswers.size(), 1u);  // everything fits the final answer
  const Bytes& answer = rootAnswers[0];
  // 3 packet bytes, 5 for the length header and 3 for the End-of-Body header make 11, so anything
  // longer carries listing text.
  ASSERT_GT(answer.size(), 11u);
  EXPECT_EQ(answer[0], 0xA0);
  EXPECT_EQ(answer[3], 0xC3);
  EXPECT_EQ(answer[8], 0x49);
  const std::string root = Text(BodyData(answer));
  const uint32_t announced = (answer[4] << 24) | (answer[5] << 16) | (answer[6] << 8) | answer[7];
  EXPECT_EQ(announced, root.size());
  // Standard form omits parent-folder at the root, puts attributes in name order, and gives
  // folders user-perm instead of a type.
  EXPECT_EQ(root.find("parent-folder"), std::string::npos);
  EXPECT_NE(root.find("<folder modified=\"20050315T134501Z\" name=\"Pictures\" user-perm=\"RW\"/>"),
            std::string::npos);
  EXPECT_NE(root.find("<file modified=\"20050315T134501Z\" name=\"a.jpg\" size=\"1234\""),
            std::string::npos);
  EXPECT_EQ(root.find("type=\"folder\""), std::string::npos);

  ASSERT_EQ(client->Exchange(SetPathChild(u"Pictures")), kSuccess);
  const std::string sub = Text(Joined(GetAll(ListingRequest())));
  EXPECT_NE(sub.find("<parent-folder/>"), std::string::npos);
  EXPECT_NE(sub.find("name=\"holiday.gif\""), std::string::npos);
}

TEST_F(TransferTest, ListingOfAnEmptyFolderInPhoneForm) {
  Connect();
  ASSERT_EQ(client->Exchange(SetPathChild(u"Pictures")), kSuccess);
  ASSERT_EQ(client->Exchange(SetPathChild(u"Old")), kSuccess);
  const std::string listing = Text(Joined(GetAll(ListingRequest())));
  EXPECT_EQ(listing,
            "<?xml version=\"1.0\"?>\r\n"
            "<!DOCTYPE folder-listing SYSTEM \"obex-folder-listing.dtd\">\r\n"
            "<folder-listing version=\"1.0\">\r\n"
            "<parent-folder/>\r\n"
            "</folder-listing>\r\n");
}

// Multi-packet file GETs in each style: every answer within the largest
// packet, the right codes and headers, and the data reassembled exactly.
struct GetCase {
  // Which server style the simulated phone answers in.
  ServerStyle style;
  // The phone's largest packet, so a 3000-byte file must be split over several answers.
  uint16_t maxPacket;
  // The header expected first in the last answer in the standard styles; the Phone cases check
  // kPhoneFinal instead.
  uint8_t finalHeader;
};

std::string GetCaseName(const ::testing::TestParamInfo<GetCase>& info) {
  // Indexed by the enum's value, so this order must follow ServerStyle's; {StandardFinalBody, 333}
  // is named "StandardFinalBody333".
  const char* styles[] = {"Phone", "Standard", "StandardFinalBody"};
  return styles[static_cast<int>(info.param.style)] + std::to_string(info.param.maxPacket);
}

class MultiPacketGetTest : public PhoneSimTest, public ::testing::WithParamInterface<GetCase> {};

TEST_P(MultiPacketGetTest, ReassemblesTheFileExactly) {
  const GetCase c = GetParam();
  phone->SetStyle(c.style);
  phone->SetMaxPacket(c.maxPacket);
  Connect();
  ASSERT_EQ(client->Exchange(SetPathChild(u"Pictures")), kSuccess);
  const auto answers = GetAll(GetFileRequest(u"holiday.gif"));
  // Each answer spends at least 6 bytes on framing, so at 1024 bytes at most 1018 data bytes fit
  // and 3000 need three or more answers.
  ASSERT_GE(answers.size(), 3u);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const Bytes& answer = answers[i];
    ASSERT_GE(answer.size(), 6u) << i;
    EXPECT_LE(answer.size(), c.maxPacket) << i;
    // Bytes 1-2 of every packet hold its own total length, big-endian.
    EXPECT_EQ(ReadU16(answer.data() + 1), answer.size()) << i;
    const bool last = i + 1 == answers.size();
    EXPECT_EQ(answer[0], last ? 0xA0 : 0x90) << i;
  }
  if (c.style == ServerStyle::Phone) {
    EXPECT_EQ(answers.back(), kPhoneFinal);
    EXPECT_EQ(answers[0][3], 0x48);
  } else {
    // Standard styles lead with the 0xC3 length header (bytes 3-7), so the first Body header sits
    // at byte 8.
    EXPECT_EQ(answers[0][3], 0xC3);
    EXPECT_EQ(answers[0].at(8), 0x48);
    EXPECT_EQ(answers.back()[3], c.finalHeader);
    EXPECT_GT(answers.back().size(), 6u);  // the last data rides in the final answer
  }
  // However the data was split, the pieces must join to exactly the file's bytes.
  EXPECT_EQ(Joined(answers), Pattern(3000));
}

INSTANTIATE_TEST_SUITE_P(Styles, MultiPacketGetTest,
                         ::testing::Values(GetCase{ServerStyle::Phone, 100, 0x49},
                                           GetCase{ServerStyle::Phone, 1024, 0x49},
                                           GetCase{ServerStyle::Standard, 100, 0x49},
                                           GetCase{ServerStyle::StandardFinalBody, 333, 0x48}),
                         GetCaseName);

TEST_F(TransferTest, GetHonoursTheClientsSmallerLargestPacket) {
  // The connection is set up by hand here rather than with Connect(), so that the CONNECT request
  // can be changed before it is sent.
  ASSERT_EQ(client->Command("AT+MODE=22"), std::vector<std::string>{"OK"});
  Bytes connect = ConnectRequest();
  // Bytes 5-6 of a CONNECT hold the largest packet, big-endian: 0x01, 0x00 is 256.
  connect[5] = 0x01;  // the client takes 256 bytes at most
  connect[6] = 0x00;
  ASSERT_EQ(client->Exchange(connect)[0], 0xA0);
  const auto answers = GetAll(GetFileRequest(u"a.jpg"));
  // The phone must keep to the smaller of its own limit and the client's.
  for (const auto& answer : answers) EXPECT_LE(answer.size(), 256u);
  EXPECT_EQ(Joined(answers), Pattern(1234));
}

TEST_F(TransferTest, SmallFileAndEmptyFileInPhoneForm) {
  Connect();
  const auto small = GetAll(GetFileRequest(u"Tom & Jerry's.mp3"));
  ASSERT_EQ(small.size(), 2u);
  // Packet length 0x10 = 16 = 3 + 3 + 10 data bytes; Body header length 0x0D = 13 = 3 + 10.
  Bytes first{0x90, 0x00, 0x10, 0x48, 0x00, 0x0D};
  const Bytes data = Pattern(10);
  first.insert(first.end(), data.begin(), data.end());
  EXPECT_EQ(small[0], first);
  EXPECT_EQ(small[1], kPhoneFinal);

  // An empty file yields no data answer at all, only the final one.
  EXPECT_EQ(GetAll(GetFileRequest(u"empty.bin")), std::vector<Bytes>{kPhoneFinal});
}

TEST_F(TransferTest, GetOfWhatIsNotThere) {
  Connect();
  EXPECT_EQ(client->Exchange(GetFileRequest(u"missing.jpg")), (Bytes{0xC4, 0x00, 0x03}));
  // A folder name asked for as a file gets the same answer as a missing name.
  EXPECT_EQ(client->Exchange(GetFileRequest(u"Pictures")), (Bytes{0xC4, 0x00, 0x03}));
  // A name that climbs out of the folder gets a different answer from a missing one, before any
  // lookup.
  EXPECT_EQ(client->Exchange(GetFileRequest(u"../etc")), (Bytes{0xC0, 0x00, 0x03}));
  EXPECT_EQ(client->Exchange(GetFileRequest(u"..")), (Bytes{0xC0, 0x00, 0x03}));
  // A continue with no GET in progress.
  EXPECT_EQ(client->Exchange({0x83, 0x00, 0x03}), (Bytes{0xC0, 0x00, 0x03}));
}

// The client's own PUT layout: a first packet with Connection ID, Length, Name
// and the first data, then continuation packets with only Body/End-of-Body.
std::vector<Bytes> ClientPut(const std::u16string& name, const Bytes& data, std::size_t chunk) {
  std::vector<Bytes> packets;
  // For 5000 bytes in 2000-byte chunks: the first packet carries 2000, the loop adds 2000 (0x02,
  // 4000 of 5000) and then 1000 (0x82, last). Empty data gives first = 0 and one = true, so a
  // single 0x82 packet with an empty End-of-Body.
  const std::size_t first = std::min(chunk, data.size());
  const bool one = first == data.size();
  packets.push_back(
      Packet(one ? 0x82 : 0x02,
             {ConnectionId(), LengthHeader(static_cast<uint32_t>(data.size())), NameHeader(name),
              BodyHeader(Bytes(data.begin(), data.begin() + first), one)}));
  for (std::size_t at = first; at < data.size(); at += chunk) {
    const std::size_t n = std::min(chunk, data.size() - at);
    // Only the packet that reaches the end gets the final-bit opcode and an End-of-Body.
    const bool last = at + n == data.size();
    packets.push_back(Packet(last ? 0x82 : 0x02,
                             {BodyHeader(Bytes(data.begin() + at, data.begin() + at + n), last)}));
  }
  return packets;
}

TEST_F(TransferTest, MultiPacketPutWritesTheFileAtTheEnd) {
  Connect();
  ASSERT_EQ(client->Exchange(SetPathChild(u"Sounds")), kSuccess);
  const Bytes data = Pattern(5000);
  const auto packets = ClientPut(u"new tone.mp3", data, 2000);
  ASSERT_EQ(packets.size(), 3u);
  EXPECT_EQ(client->Exchange(packets[0]), kContinue);
  EXPECT_EQ(client->Exchange(packets[1]), kContinue);
  // Nothing appears in the folder before the last packet.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(memory.Path() / "Sounds"), fs::directory_iterator()), 1);
  // Only the last packet gets the bare success answer and makes the file appear.
  EXPECT_EQ(client->Exchange(packets[2]), kSuccess);
  EXPECT_EQ(memory.ReadFile("Sounds/new tone.mp3"), data);
  EXPECT_EQ(
      std::distance(fs::directory_iterator(memory.Path() / "Sounds"), fs::directory_iterator()), 2);
  // The simulator records what it received, byte for byte as sent.
  EXPECT_EQ(phone->ReceivedPackets().back(), packets[2]);
}

TEST_F(TransferTest, SinglePacketPutsAndOverwrite) {
  Connect();
  EXPECT_EQ(client->Exchange(ClientPut(u"note.txt", Ascii("hello"), 2000)[0]), kSuccess);
  EXPECT_EQ(Text(memory.ReadFile("note.txt")), "hello");
  EXPECT_EQ(client->Exchange(ClientPut(u"note.txt", Ascii("bye"), 2000)[0]), kSuccess);
  EXPECT_EQ(Text(memory.ReadFile("note.txt")), "bye");
  // An empty file: Length 0 and an empty End-of-Body.
  EXPECT_EQ(client->Exchange(ClientPut(u"zero.bin", {}, 2000)[0]), kSuccess);
  ASSERT_TRUE(fs::exists(memory.Path() / "zero.bin"));
  EXPECT_EQ(fs::file_size(memory.Path() / "zero.bin"), 0u);
}

TEST_F(TransferTest, AbortedPutLeavesNothing) {
  Connect();
  const auto packets = ClientPut(u"partial.bin", Pattern(3000), 1000);
  EXPECT_EQ(client->Exchange(packets[0]), kContinue);
  // An abort is answered with success and drops the half-received data without writing anything.
  EXPECT_EQ(client->Exchange({0xFF, 0x00, 0x03}), kSuccess);
  EXPECT_FALSE(fs::exists(memory.Path() / "partial.bin"));
  // Continuation packets without a PUT in progress have no name to go to.
  EXPECT_EQ(client->Exchange(packets[2]), (Bytes{0xC0, 0x00, 0x03}));
  EXPECT_FALSE(fs::exists(memory.Path() / "partial.bin"));
}

TEST_F(TransferTest, PutNamesCannotLeaveTheFolder) {
  Connect();
  // An empty name is refused like the escaping ones.
  for (const std::u16string name : {u"../evil.txt", u"..", u"a/b.txt", u""}) {
    EXPECT_EQ(client->Exchange(ClientPut(name, Ascii("x"), 2000)[0]), (Bytes{0xC0, 0x00, 0x03}));
  }
  // Checks the folder above the phone's memory, where "../evil.txt" would have landed.
  EXPECT_FALSE(fs::exists(memory.Path().parent_path() / "evil.txt"));
}

TEST_F(TransferTest, PutOverAFolderIsForbidden) {
  Connect();
  // A PUT onto a folder's name is refused with its own answer, and the folder stays.
  EXPECT_EQ(client->Exchange(ClientPut(u"Pictures", Ascii("x"), 2000)[0]),
            (Bytes{0xC3, 0x00, 0x03}));
  EXPECT_TRUE(fs::is_directory(memory.Path() / "Pictures"));
}

// A final PUT with a name and no Body at all, which the phone treats as a delete.
Bytes DeleteRequest(const std::u16string& name) {
  return Packet(0x82, {ConnectionId(), NameHeader(name)});
}

TEST_F(TransferTest, PutWithoutBodyDeletes) {
  Connect();
  EXPECT_EQ(client->Exchange(DeleteRequest(u"a.jpg")), kSuccess);
  EXPECT_FALSE(fs::exists(memory.Path() / "a.jpg"));
  // Deleting again finds nothing and gets the missing-name answer.
  EXPECT_EQ(client->Exchange(DeleteRequest(u"a.jpg")), (Bytes{0xC4, 0x00, 0x03}));
  // A folder that still has contents cannot be deleted, whereas the emptied "Old" can.
  EXPECT_EQ(client->Exchange(DeleteRequest(u"Pictures")), (Bytes{0xC3, 0x00, 0x03}));
  EXPECT_EQ(client->Exchange(DeleteRequest(u"../a.jpg")), (Bytes{0xC0, 0x00, 0x03}));
  ASSERT_EQ(client->Exchange(SetPathChild(u"Pictures")), kSuccess);
  EXPECT_EQ(client->Exchange(DeleteRequest(u"holiday.gif")), kSuccess);
  EXPECT_FALSE(fs::exists(memory.Path() / "Pictures/holiday.gif"));
  EXPECT_EQ(client->Exchange(DeleteRequest(u"Old")), kSuccess);  // an empty folder may go
  // Deletes touch only the named entry.
  EXPECT_TRUE(fs::exists(memory.Path() / "Tom & Jerry's.mp3"));
}

}  // namespace
}  // namespace telefilo::sim::test
