// SPDX-License-Identifier: GPL-3.0-or-later
// The port watcher on a temporary port map: its lists, its waits, its stop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "MotorolaPortsNotifier.h"
#include "PortMapTree.h"
#include "QtPrinters.h"
#include "RunEventsUntil.h"

using namespace telefilo;

namespace {

using List = std::pair<bool, QString>;

// A list handed over, written back as the port list text it was scanned as.
QString TextOf(const QList<telefilo::ModemPort>& ports) {
  QStringList lines;
  // The lines are rebuilt in the same name=device form, joined by CRLF, so a delivered list
  // compares as text with Usb() strings; an empty list gives the empty string.
  for (const telefilo::ModemPort& port : ports) lines.append(port.name + '=' + port.device);
  return lines.join(QStringLiteral("\r\n"));
}

class PortWatcherTest : public ::testing::Test {
 protected:
  // PortMapTree builds its temporary folders when it is constructed; if that fails, the test stops
  // before any watcher starts.
  void SetUp() override { ASSERT_TRUE(tree.ok()); }

  void Start(const PortMapRoots& roots) {
    // Each list the watcher hands over arrives as a call on this thread in the context of
    // `context`, and only while events are processed here. It is stored with its ok flag.
    watcher = StartPortWatcher(roots, &context, [this](bool ok, const QList<ModemPort>& ports) {
      lists.emplace_back(ok, TextOf(ports));
    });
  }

  // Waits for the list that `text` is, the lists before it being steps on the way.
  bool RunUntilList(const QString& text) {
    // Only the latest list is compared, so earlier lists that show a change half made do not fail
    // the wait.
    return RunEventsUntil([&] { return !lists.empty() && lists.back() == List{true, text}; });
  }

  // Waits (without letting lists arrive) until the thread has queued `count` lists.
  bool QueuedLists(int count) {
    const QDeadlineTimer bound(std::chrono::seconds(5));
    // ListsHandedOver is read directly while no events run, so the lists it counts stay queued and
    // undelivered. The five-second bound keeps a stuck watcher from hanging the test.
    while (watcher->ListsHandedOver() < count) {
      if (bound.hasExpired()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  QString Usb(int index, const QString& tty) const {
    // The index is padded to three digits in base 10, so 0 gives USBSER000 and 1 gives USBSER001,
    // the same way the map numbers them.
    return QStringLiteral("\\DEVICE\\USBSER%1=").arg(index, 3, 10, QLatin1Char('0')) +
           tree.Node(tty);
  }

  PortMapTree tree;
  QObject context;
  // Members are destroyed in reverse order of declaration, so the watcher is destroyed before
  // context and tree.
  std::unique_ptr<PortWatcher> watcher;
  // Every delivered list as (ok, text), in the order the lists arrived.
  std::vector<List> lists;
};

TEST_F(PortWatcherTest, WithoutAModemTheFirstListIsEmpty) {
  ASSERT_TRUE(tree.AddTty("ttyS0", "serial8250"));
  Start(tree.Roots());
  ASSERT_TRUE(RunEventsUntil([&] { return !lists.empty(); }));
  // ttyS0 is a serial port but not a modem. The first list is still handed over, ok and empty,
  // without waiting for a modem to appear.
  EXPECT_EQ(lists.front(), List(true, QString()));
}

TEST_F(PortWatcherTest, FollowsPhonesPluggedInAndOut) {
  ASSERT_TRUE(tree.Plug("ttyACM10", "/nowhere"));
  Start(tree.Roots());
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM10")));
  // Exactly one list: starting hands over the scan it begins with and nothing else.
  EXPECT_EQ(lists.size(), 1u);

  ASSERT_TRUE(tree.Plug("ttyACM2", "/nowhere"));
  // ttyACM2 sorts before ttyACM10, so it takes USBSER000 and pushes ttyACM10 to USBSER001.
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM2") + "\r\n" + Usb(1, "ttyACM10")));
  ASSERT_TRUE(tree.AddTty("rfcomm0", "", false));
  // rfcomm0 counts only once its node exists as well. Its BthModem line comes first because rfcomm
  // sorts before tty.
  ASSERT_TRUE(tree.AddNode("rfcomm0", "/nowhere"));
  ASSERT_TRUE(RunUntilList("\\DEVICE\\BTHMODEM0=" + tree.Node("rfcomm0") + "\r\n" +
                           Usb(0, "ttyACM2") + "\r\n" + Usb(1, "ttyACM10")));

  ASSERT_TRUE(tree.Unplug("ttyACM2"));
  // Both rfcomm0's class entry and its node are removed.
  ASSERT_TRUE(QDir(tree.TtyFolder() + "/rfcomm0").removeRecursively());
  ASSERT_TRUE(QFile::remove(tree.Node("rfcomm0")));
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM10")));
  ASSERT_TRUE(tree.Unplug("ttyACM10"));
  ASSERT_TRUE(RunUntilList(QString()));
  // No list in the whole run reported a failure.
  for (const List& list : lists) EXPECT_TRUE(list.first);
}

TEST_F(PortWatcherTest, APortGoesWithItsNodeWhileItsTtyLingers) {
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  ASSERT_TRUE(tree.Plug("ttyACM1", "/nowhere"));
  Start(tree.Roots());
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0") + "\r\n" + Usb(1, "ttyACM1")));
  // The kernel deletes the node first; the tty's class entry goes a moment
  // later, which wakes nobody.
  ASSERT_TRUE(QFile::remove(tree.Node("ttyACM0")));
  // Removing the node alone wakes the watcher, and the rescan drops the port even though its class
  // entry is still there.
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM1")));
}

TEST_F(PortWatcherTest, EveryChangeRescansButOnlyANewListIsHandedOver) {
  ASSERT_TRUE(tree.AddTty("ttyACM0", "cdc_acm"));
  // The node is a plain empty file made here rather than by Plug, so its permissions can be
  // changed below.
  QFile node(tree.Node("ttyACM0"));
  ASSERT_TRUE(node.open(QIODevice::WriteOnly));
  node.close();
  Start(tree.Roots());
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0")));
  // Waiting for the count too lets the later check of 1 start from a settled number.
  ASSERT_TRUE(QueuedLists(1));
  // Scans is read without processing events. It counts every rescan, whether or not the rescan
  // produced a new list.
  const auto rescans = [&](int count) {
    const QDeadlineTimer bound(std::chrono::seconds(5));
    while (watcher->Scans() < count && !bound.hasExpired())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return watcher->Scans() >= count;
  };
  // The node gets its group a moment after it appears; then devices that are
  // no modems come and go. Each is a change, none changes the list.
  const std::vector<std::pair<const char*, std::function<bool()>>> changes = {
      {"node's group",
       [&] {
         return node.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadGroup | QFileDevice::WriteGroup);
       }},
      {"a disk appears", [&] { return QDir(tree.Dev()).mkdir("sdb"); }},
      {"and goes", [&] { return QDir(tree.Dev()).rmdir("sdb"); }},
  };
  for (const auto& [what, change] : changes) {
    SCOPED_TRACE(what);
    const int scans = watcher->Scans();
    ASSERT_TRUE(change());
    // Each change must raise the scan count before the next change is made, so each change is
    // shown to wake the watcher by itself.
    ASSERT_TRUE(rescans(scans + 1));
  }
  // Three rescans but still one list: a scan whose list equals the last one handed over is not
  // passed on.
  EXPECT_EQ(watcher->ListsHandedOver(), 1);

  ASSERT_TRUE(tree.Plug("ttyACM1", "/nowhere"));
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0") + "\r\n" + Usb(1, "ttyACM1")));
  // A list that really differs is handed over again, making two in all.
  EXPECT_EQ(watcher->ListsHandedOver(), 2);
  EXPECT_EQ(lists.size(), 2u);
}

TEST_F(PortWatcherTest, AMapThatCannotBeOpenedOrWatchedIsReportedOnceAndTheWatcherEnds) {
  const std::vector<std::pair<const char*, PortMapRoots>> cases = {
      {"no tty class", {tree.Sys() + "/missing", tree.Dev()}},
      {"no device folder", {tree.Sys(), tree.Dev() + "/missing"}},
  };
  for (const auto& [what, roots] : cases) {
    SCOPED_TRACE(what);
    lists.clear();
    Start(roots);
    // Each case starts a new watcher in the same member. It must hand over exactly one failure
    // list, ok false and empty, and then end on its own.
    ASSERT_TRUE(RunEventsUntil([&] { return watcher->Ended() && !lists.empty(); }));
    // Delivers anything still queued, so a second list would show up in the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(lists, std::vector<List>({{false, QString()}}));
    // StopPortWatcher also sets the pointer to null, so the next case starts from nothing.
    StopPortWatcher(watcher);
  }
}

TEST_F(PortWatcherTest, ADeviceFolderThatGoesAwayIsReportedOnceAndTheWatcherEnds) {
  const std::vector<std::pair<const char*, std::function<bool()>>> cases = {
      {"deleted", [&] { return QDir(tree.Dev()).removeRecursively(); }},
      {"moved", [&] { return QDir().rename(tree.Dev(), tree.Dev() + "-old"); }},
  };
  for (const auto& [what, takeAway] : cases) {
    SCOPED_TRACE(what);
    // The previous case deleted or renamed the folder, so it is made again before the port is
    // plugged.
    ASSERT_TRUE(QDir().mkpath(tree.Dev()));
    ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
    lists.clear();
    Start(tree.Roots());
    ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0")));
    ASSERT_TRUE(takeAway());
    // Otherwise the box would keep ports that no change ever updates again.
    ASSERT_TRUE(RunEventsUntil([&] { return watcher->Ended() && lists.back().first == false; }));
    QCoreApplication::processEvents();
    // This is the last list, not the only one: the earlier ok list with ttyACM0 stays in front of
    // it.
    EXPECT_EQ(lists.back(), List(false, QString()));
    StopPortWatcher(watcher);
    // The tty entry Plug made is removed, so the next case can plug ttyACM0 again from nothing.
    ASSERT_TRUE(QDir(tree.TtyFolder() + "/ttyACM0").removeRecursively());
  }
}

TEST_F(PortWatcherTest, ARescanThatCannotReadTheMapTakesNoPortAway) {
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  Start(tree.Roots());
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0")));

  // The process runs out of descriptors while a change comes: the rescan
  // cannot read the tty class.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  rlimit low = limit;
  // The soft limit is lowered to at most 256, so using up every descriptor takes only a few
  // hundred opens.
  low.rlim_cur = std::min<rlim_t>(limit.rlim_cur, 256);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> taken;
  // /dev/null is opened until open fails, which leaves the process with no free descriptor for the
  // watcher's rescan.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  // The change is made with the raw mkdir call while no descriptor is free.
  const bool changed = ::mkdir(QFile::encodeName(tree.Dev() + "/pts").constData(), 0755) == 0;
  // If mkdir failed there is no wait. Otherwise the wait asks for a second scan, the first being
  // the one made at start.
  const bool rescanned = changed && [&] {
    const QDeadlineTimer bound(std::chrono::seconds(5));
    while (watcher->Scans() < 2 && !bound.hasExpired())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return watcher->Scans() >= 2;
  }();
  // The descriptors and the limit are given back before rescanned is asserted, so a failing
  // assertion cannot leave the process without descriptors for later tests.
  for (int fd : taken) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
  ASSERT_TRUE(rescanned);

  ASSERT_TRUE(tree.Plug("ttyACM1", "/nowhere"));
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0") + "\r\n" + Usb(1, "ttyACM1")));
  // The rescan that could not read the map handed over no empty ok list, so ttyACM0 stayed listed
  // throughout.
  for (const List& list : lists) EXPECT_NE(list, List(true, QString())) << "a list without ttyACM0";
}

TEST(ChangeNoticesTest, TellsAnEndedWatchAndLostNotices) {
  // Notices as the kernel writes them: a header, then a name padded to `len`.
  auto notice = [](uint32_t mask, uint32_t len) {
    // The buffer is the header followed by len zero bytes of name. wd is fixed at 1 because only
    // the mask and the lengths are checked.
    std::vector<char> bytes(sizeof(inotify_event) + len, '\0');
    inotify_event event{};
    event.wd = 1;
    event.mask = mask;
    event.len = len;
    std::memcpy(bytes.data(), &event, sizeof event);
    return bytes;
  };
  auto join = [](std::initializer_list<std::vector<char>> parts) {
    std::vector<char> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  };
  struct Case {
    const char* what;
    std::vector<char> data;
    bool watchGone;
    bool overflowed;
  };
  const std::vector<char> created = notice(IN_CREATE, 16);
  // Cutting bytes off the end leaves the last notice incomplete.
  auto cut = [](std::vector<char> bytes, std::size_t by) {
    bytes.resize(bytes.size() - by);
    return bytes;
  };
  // watchGone is expected for a deleted, moved or unmounted folder, whether or not IN_IGNORED
  // follows. overflowed is expected for IN_Q_OVERFLOW and for data that ends inside a notice: 5
  // bytes off a 16-byte name, or 3 bytes off a header whose len is 0. IN_CREATE and IN_ATTRIB
  // alone set neither flag.
  const std::vector<Case> cases = {
      {"changes", join({created, notice(IN_ATTRIB, 32)}), false, false},
      {"deleted", join({created, notice(IN_DELETE_SELF, 0), notice(IN_IGNORED, 0)}), true, false},
      {"moved", notice(IN_MOVE_SELF, 0), true, false},
      {"unmounted", join({notice(IN_UNMOUNT, 0), notice(IN_IGNORED, 0)}), true, false},
      {"queue overflow", join({created, notice(IN_Q_OVERFLOW, 0)}), false, true},
      {"cut in its name", cut(join({created, notice(IN_DELETE, 16)}), 5), false, true},
      {"cut in its header", cut(join({created, notice(IN_DELETE, 0)}), 3), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // ReadChangeNotices parses a byte buffer only, so the test needs no inotify descriptor.
    const ChangeNotices notices = ReadChangeNotices(c.data.data(), c.data.size());
    EXPECT_EQ(notices.watchGone, c.watchGone);
    EXPECT_EQ(notices.overflowed, c.overflowed);
  }
}

TEST_F(PortWatcherTest, IdleWatcherDoesNotWakeUp) {
  Start(tree.Roots());
  ASSERT_TRUE(RunEventsUntil([&] { return !lists.empty(); }));
  // A watcher that polled every 10 ms would wake about 15 times meanwhile.
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  // Zero wake-ups means the thread stayed blocked the whole time instead of waking on a timer.
  EXPECT_EQ(watcher->WakeUps(), 0);

  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0")));
  // A real change does wake it.
  EXPECT_GE(watcher->WakeUps(), 1);
}

TEST_F(PortWatcherTest, StopEndsTheWaitingThreadAndNoListArrivesAfterIt) {
  Start(tree.Roots());
  ASSERT_TRUE(RunEventsUntil([&] { return !lists.empty(); }));
  // A list queued but not yet delivered when the stop comes is dropped.
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  // Two lists are counted: the empty first one, already delivered, and the one with ttyACM0, still
  // queued because no events have run since.
  ASSERT_TRUE(QueuedLists(2));
  const int wakeUps = watcher->WakeUps();
  // The check right after shows the thread has ended by the time Stop returns.
  watcher->Stop();
  EXPECT_TRUE(watcher->Ended());
  EXPECT_EQ(watcher->WakeUps(), wakeUps + 1) << "the stop wakes it once";

  // After the stop, unplugging wakes nothing.
  ASSERT_TRUE(tree.Unplug("ttyACM0"));
  QCoreApplication::processEvents();
  // Posted events are delivered here, yet lists still holds only the first, empty one, so the
  // queued list with ttyACM0 was dropped.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(lists, std::vector<List>({{true, QString()}}));
  // StopPortWatcher still works on a watcher that is already stopped, and it nulls the pointer.
  StopPortWatcher(watcher);
  EXPECT_EQ(watcher, nullptr);
}

TEST_F(PortWatcherTest, AReceiverErrorIsSwallowedAndTheWatcherGoesOn) {
  int calls = 0;
  watcher = StartPortWatcher(tree.Roots(), &context, [&](bool ok, const QList<ModemPort>& ports) {
    lists.emplace_back(ok, TextOf(ports));
    // Only the first delivery throws. The later list the test waits for shows that the exception
    // did not end the watcher.
    if (++calls == 1) throw std::runtime_error("the box went away");
  });
  ASSERT_TRUE(RunEventsUntil([&] { return calls == 1; }));
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0")));
}

}  // namespace
