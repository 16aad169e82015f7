// The port watcher on a temporary port map: its lists, its waits, its stop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QObject>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "MotorolaPortsNotifier.h"
#include "PortMapTree.h"
#include "QtPrinters.h"

using namespace telefilo;

namespace {

using List = std::pair<bool, QString>;

class PortWatcherTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tree.ok()); }

  void Start(const PortMapRoots& roots) {
    watcher = StartPortWatcher(
        roots, &context, [this](bool ok, const QString& list) { lists.emplace_back(ok, list); });
  }

  // Lets queued lists arrive until `done` holds; a bound only against a
  // watcher that never answers.
  template <typename Done>
  bool RunUntil(Done done) {
    const QDeadlineTimer bound(std::chrono::seconds(5));
    while (!done()) {
      if (bound.hasExpired()) return false;
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
  }

  // Waits for the list that `text` is, the lists before it being steps on the way.
  bool RunUntilList(const QString& text) {
    return RunUntil([&] { return !lists.empty() && lists.back() == List{true, text}; });
  }

  // Waits (without letting lists arrive) until the thread has queued `count` lists.
  bool QueuedLists(int count) {
    const QDeadlineTimer bound(std::chrono::seconds(5));
    while (watcher->ListsHandedOver() < count) {
      if (bound.hasExpired()) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  QString Usb(int index, const QString& tty) const {
    return QStringLiteral("\\DEVICE\\USBSER%1=").arg(index, 3, 10, QLatin1Char('0')) +
           tree.Node(tty);
  }

  PortMapTree tree;
  QObject context;
  std::unique_ptr<PortWatcher> watcher;
  std::vector<List> lists;
};

TEST_F(PortWatcherTest, WithoutAModemTheFirstListIsEmpty) {
  ASSERT_TRUE(tree.AddTty("ttyS0", "serial8250"));
  Start(tree.Roots());
  ASSERT_TRUE(RunUntil([&] { return !lists.empty(); }));
  EXPECT_EQ(lists.front(), List(true, QString()));
}

TEST_F(PortWatcherTest, FollowsPhonesPluggedInAndOut) {
  ASSERT_TRUE(tree.Plug("ttyACM10", "/nowhere"));
  Start(tree.Roots());
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM10")));
  EXPECT_EQ(lists.size(), 1u);

  ASSERT_TRUE(tree.Plug("ttyACM2", "/nowhere"));
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM2") + "\r\n" + Usb(1, "ttyACM10")));
  ASSERT_TRUE(tree.AddTty("rfcomm0", "", false));
  ASSERT_TRUE(tree.AddNode("rfcomm0", "/nowhere"));
  ASSERT_TRUE(RunUntilList("\\DEVICE\\BTHMODEM0=" + tree.Node("rfcomm0") + "\r\n" +
                           Usb(0, "ttyACM2") + "\r\n" + Usb(1, "ttyACM10")));

  ASSERT_TRUE(tree.Unplug("ttyACM2"));
  ASSERT_TRUE(QDir(tree.TtyFolder() + "/rfcomm0").removeRecursively());
  ASSERT_TRUE(QFile::remove(tree.Node("rfcomm0")));
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM10")));
  ASSERT_TRUE(tree.Unplug("ttyACM10"));
  ASSERT_TRUE(RunUntilList(QString()));
  for (const List& list : lists) EXPECT_TRUE(list.first);
}

TEST_F(PortWatcherTest, ANodeThatGetsItsGroupLaterIsAChange) {
  ASSERT_TRUE(tree.AddTty("ttyACM0", "cdc_acm"));
  QFile node(tree.Node("ttyACM0"));
  ASSERT_TRUE(node.open(QIODevice::WriteOnly));
  node.close();
  Start(tree.Roots());
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0")));
  ASSERT_TRUE(QueuedLists(1));
  ASSERT_TRUE(node.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                  QFileDevice::ReadGroup | QFileDevice::WriteGroup));
  ASSERT_TRUE(QueuedLists(2));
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
    ASSERT_TRUE(RunUntil([&] { return watcher->Ended() && !lists.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(lists, std::vector<List>({{false, QString()}}));
    StopPortWatcher(watcher);
  }
}

TEST_F(PortWatcherTest, IdleWatcherDoesNotWakeUp) {
  Start(tree.Roots());
  ASSERT_TRUE(RunUntil([&] { return !lists.empty(); }));
  // A watcher that polled every 10 ms would wake about 15 times meanwhile.
  QElapsedTimer idle;
  idle.start();
  while (idle.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_EQ(watcher->WakeUps(), 0);

  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0")));
  EXPECT_GE(watcher->WakeUps(), 1);
}

TEST_F(PortWatcherTest, StopEndsTheWaitingThreadAndNoListArrivesAfterIt) {
  Start(tree.Roots());
  ASSERT_TRUE(RunUntil([&] { return !lists.empty(); }));
  // A list queued but not yet delivered when the stop comes is dropped.
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  ASSERT_TRUE(QueuedLists(2));
  const int wakeUps = watcher->WakeUps();
  watcher->Stop();
  EXPECT_TRUE(watcher->Ended());
  EXPECT_EQ(watcher->WakeUps(), wakeUps + 1) << "the stop wakes it once";

  ASSERT_TRUE(tree.Unplug("ttyACM0"));
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(lists, std::vector<List>({{true, QString()}}));
  StopPortWatcher(watcher);
  EXPECT_EQ(watcher, nullptr);
}

TEST_F(PortWatcherTest, AReceiverErrorIsSwallowedAndTheWatcherGoesOn) {
  int calls = 0;
  watcher = StartPortWatcher(tree.Roots(), &context, [&](bool ok, const QString& list) {
    lists.emplace_back(ok, list);
    if (++calls == 1) throw std::runtime_error("the box went away");
  });
  ASSERT_TRUE(RunUntil([&] { return calls == 1; }));
  ASSERT_TRUE(tree.Plug("ttyACM0", "/nowhere"));
  ASSERT_TRUE(RunUntilList(Usb(0, "ttyACM0")));
}

}  // namespace
