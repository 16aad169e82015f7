// SPDX-License-Identifier: GPL-3.0-or-later
#include "PhoneFixture.h"
#include "RemoteNavigation.h"
#include "RemoteRequests.h"

using namespace telefilo;
using telefilo::sim::Fault;

namespace {

// Each test starts with the link already connected to the fixture's phone.
class NavigationTest : public PhoneFixture {
 protected:
  void SetUp() override {
    PhoneFixture::SetUp();
    Connect();
  }

  // Reduces rows to their captions so a whole listing compares with one QStringList.
  QStringList Captions(const QList<RemoteRow>& rows) {
    QStringList captions;
    for (const RemoteRow& row : rows) captions.append(row.caption);
    return captions;
  }

  // The exact bytes the phone records for a folder listing request and for the continue that
  // follows it.
  const Bytes kListing = Bytes(FolderListingTemplate.begin(), FolderListingTemplate.end());
  const Bytes kContinue = ToBytes({0x83, 0x00, 0x03});
};

TEST_F(NavigationTest, WalksRootChildParentRootWithEveryPacketChecked) {
  QDir(root.path()).mkpath(QString::fromUtf8("Pictures/Été"));
  // toRoot carries a name header holding only its three-byte prefix; toParent has no name header
  // and differs from the others in its fourth byte, 0x03 for 0x02.
  const Bytes toRoot = ToBytes({0x85, 0x00, 0x0D, 0x02, 0x00, 0xCB, 0, 0, 0, 0, 0x01, 0x00, 0x03});
  const Bytes toParent = ToBytes({0x85, 0x00, 0x0A, 0x03, 0x00, 0xCB, 0, 0, 0, 0});
  // "Pictures" is 8 units: 3 + 16 + 2 = 21 = 0x15 bytes of name header, and 10 + 21 = 31 = 0x1F
  // for the packet.
  const Bytes toPictures =
      ToBytes({0x85, 0x00, 0x1F, 0x02, 0x00, 0xCB, 0,   0, 0,   0, 0x01, 0x00, 0x15, 0, 'P', 0,
               'i',  0,    'c',  0,    't',  0,    'u', 0, 'r', 0, 'e',  0,    's',  0, 0});
  // "Été" is 3 units with É as 0x00C9 and é as 0x00E9, high byte first: 3 + 6 + 2 = 11 = 0x0B, and
  // 10 + 11 = 21 = 0x15 for the packet.
  const Bytes toEte = ToBytes({0x85, 0x00, 0x15, 0x02, 0x00, 0xCB, 0,    0,    0, 0, 0x01,
                               0x00, 0x0B, 0x00, 0xC9, 0,    't',  0x00, 0xE9, 0, 0});

  // The link sends the move to the root even when the phone is already there; it is the first
  // recorded packet.
  EXPECT_TRUE(ChangeRemoteFolder(link, QStringLiteral("/")));
  EXPECT_EQ(Captions(RefreshRemoteList(link)),
            (QStringList{"Pictures", "Ring tones", "hello.txt"}));
  EXPECT_TRUE(ChangeRemoteFolder(link, QStringLiteral("Pictures")));
  const QList<RemoteRow> pictures = RefreshRemoteList(link);
  EXPECT_EQ(Captions(pictures), (QStringList{"2005", QString::fromUtf8("Été")}));
  EXPECT_TRUE(pictures[1].IsFolder());
  EXPECT_TRUE(ChangeRemoteFolder(link, QString::fromUtf8("Été")));
  EXPECT_EQ(sim->CurrentFolder(), "/Pictures/Été");
  EXPECT_TRUE(ChangeRemoteFolder(link, QStringLiteral("..")));
  EXPECT_TRUE(ChangeRemoteFolder(link, QStringLiteral("/")));
  EXPECT_EQ(sim->CurrentFolder(), "/");
  // Each listing costs one request and one continue, and moves never list on their own, so the
  // packets alternate exactly as written.
  EXPECT_EQ(sim->ReceivedPackets(),
            (std::vector<Bytes>{toRoot, kListing, kContinue, toPictures, kListing, kContinue, toEte,
                                toParent, toRoot}));
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();
}

TEST_F(NavigationTest, RefusedMovesAndUnsendableNames) {
  EXPECT_FALSE(ChangeRemoteFolder(link, QStringLiteral("Missing")));
  // The phone's refusal reaches the user as ResponseCodeMessage's text for that code and nothing
  // else.
  EXPECT_EQ(user.messages, QStringList{ResponseCodeMessage(0xC4)});
  EXPECT_FALSE(ChangeRemoteFolder(link, QStringLiteral("..")));  // the root has no parent

  // A name over 255 code units never reaches the phone.
  user.messages.clear();
  sim->ClearReceived();
  // The name header's length check refuses the move before any packet is built, and the user gets
  // one message.
  EXPECT_FALSE(ChangeRemoteFolder(link, QString(256, QLatin1Char('n'))));
  EXPECT_EQ(user.messages.size(), 1);
  EXPECT_TRUE(sim->ReceivedPackets().empty());

  // Not connected: nothing at all.
  link.state.IsConnected = false;
  // With the link marked disconnected, the move fails before sending anything.
  EXPECT_FALSE(ChangeRemoteFolder(link, QStringLiteral("Pictures")));
  EXPECT_TRUE(sim->ReceivedPackets().empty());
}

// A listing in the simulator's standard style must still give captions, folder flags and the file
// size.
TEST_F(NavigationTest, StandardServerListingsShowTheirEntries) {
  sim->SetStandardStyle(true);
  const QList<RemoteRow> rows = RefreshRemoteList(link);
  ASSERT_EQ(Captions(rows), (QStringList{"Pictures", "Ring tones", "hello.txt"}));
  EXPECT_TRUE(rows[0].IsFolder());
  EXPECT_TRUE(rows[1].IsFolder());
  EXPECT_FALSE(rows[2].IsFolder());
  EXPECT_EQ(rows[2].sizeText, QStringLiteral("12"));
}

// A listing answer carrying `text` in one Body, then the final answer.
void AddListingAnswer(telefilo::sim::PhoneSim& sim, const std::string& text) {
  // Built whole: 0x90 and the packet length, then a Body with its own length text + 3; both
  // lengths are filled in after the text is appended so they count it.
  Bytes answer = ToBytes({0x90, 0, 0, 0x48, 0, 0});
  answer.insert(answer.end(), text.begin(), text.end());
  WriteU16(answer.data() + 1, static_cast<uint16_t>(answer.size()));
  WriteU16(answer.data() + 4, static_cast<uint16_t>(text.size() + 3));
  // Two raw answers queued for the next GET requests: the first carries the whole listing, the
  // second ends it.
  sim.AddFault(Fault::Raw(answer).On(kOpGet));
  sim.AddFault(Fault::Raw(ToBytes({0xA0, 0x00, 0x03})).On(kOpGet));
}

// Entries of loosely formed XML are still shown, but text with no readable entry fails with a
// message instead of passing as an empty folder.
TEST_F(NavigationTest, MalformedListingShowsItsEntriesAndAnUnreadableOneFails) {
  AddListingAnswer(*sim,
                   "<?xml version=\"1.0\"?>\r\n<folder-listing><parent-folder/>\r\n"
                   "<file name=\"R&B.mp3\" size=\"1\"\r\ntype=\"audio/mp3\" modified=\"\"/>\r\n"
                   "<folder name=\"<new>\" size=\"0\" type=\"folder\" modified=\"\"/>\r\n"
                   "</folder-listing>");
  bool ok = false;
  const QList<RemoteRow> rows = RefreshRemoteList(link, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Captions(rows), (QStringList{"R&B.mp3", "<new>"}));
  EXPECT_EQ(rows[0].imageIndex, 4) << "the line end between attributes keeps them apart";
  EXPECT_TRUE(rows[1].IsFolder());
  EXPECT_TRUE(user.messages.isEmpty()) << user.messages.join(" | ").toStdString();

  AddListingAnswer(*sim, "<folder-listing & nothing here");
  // The second queued answer holds no readable entry, so the rows are empty, `ok` is false and one
  // message is added.
  EXPECT_TRUE(RefreshRemoteList(link, &ok).isEmpty());
  EXPECT_FALSE(ok) << "never an empty folder reported as success";
  ASSERT_EQ(user.messages.size(), 1);
  EXPECT_TRUE(user.messages[0].contains(QLatin1String("could not be read")));
}

// Each path walk starts from the root, so "/" after "Pictures/2005" goes back there, and a walk
// fails where a part of its path is missing.
TEST_F(NavigationTest, PathWalkStartsAtTheRoot) {
  EXPECT_TRUE(ChangeRemotePath(link, QStringLiteral("Pictures/2005")));
  EXPECT_EQ(sim->CurrentFolder(), "/Pictures/2005");
  EXPECT_TRUE(ChangeRemotePath(link, QStringLiteral("/")));
  EXPECT_EQ(sim->CurrentFolder(), "/");
  EXPECT_FALSE(ChangeRemotePath(link, QStringLiteral("Pictures/1999")));
}

}  // namespace
