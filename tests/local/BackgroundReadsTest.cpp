// SPDX-License-Identifier: GPL-3.0-or-later
// Reads off the caller's thread: one at a time per key, requests meanwhile
// sharing the next read, cancelled requesters and a gone queue told nothing.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <vector>

#include "BackgroundReads.h"
#include "QtPrinters.h"
#include "RunEventsUntil.h"

namespace {

using telefilo::ReadQueue;
using telefilo::ReadTicket;
using Queue = ReadQueue<QString>;

// A gate the reads wait at until the test opens it, as a read on a mount
// that never answers waits; shared, so a read may outlive the test's scope.
class Gate {
 public:
  void Open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    opened_.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    opened_.wait(lock, [this] { return open_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

// A read that waits at the gate, as a read on a mount that never answers
// waits, and reports "<name>"; or, `reportFirst`, reports "<name> before"
// first, as a read stuck on a link after the folder's own entries does.
Queue::Work GatedRead(const std::shared_ptr<Gate>& gate, const QString& name,
                      const std::shared_ptr<std::atomic<int>>& runs, bool reportFirst = false) {
  return [gate, name, runs, reportFirst](const Queue::Report& report) {
    runs->fetch_add(1);
    if (reportFirst) report(name + " before");
    gate->Wait();
    report(name);
  };
}

struct Requester {
  QStringList got;
  bool done = false;
  Queue::Handlers Handlers() {
    return {[this](const QString& batch) { got.append(batch); }, [this] { done = true; }};
  }
};

TEST(BackgroundReadsTest, RequestsDuringASilentReadShareTheNextRead) {
  Queue queue;
  auto gate = std::make_shared<Gate>();
  auto runs = std::make_shared<std::atomic<int>>(0);
  Requester first, second, third, dropped;
  ReadTicket a = queue.Read("/f", GatedRead(gate, "one", runs), first.Handlers());
  ASSERT_TRUE(RunEventsUntil([&] { return runs->load() == 1; }));
  // The read has said nothing yet (stuck opening the folder): later requests
  // wait for the next read instead of starting reads of their own.
  ReadTicket d = queue.Read("/f", GatedRead(gate, "two", runs), dropped.Handlers());
  d.Cancel();
  ReadTicket b = queue.Read("/f", GatedRead(gate, "three", runs), second.Handlers());
  ReadTicket c = queue.Read("/f", GatedRead(gate, "four", runs), third.Handlers());
  // Another key is not held up.
  Requester other;
  ReadTicket e = queue.Read(
      "/g", [](const Queue::Report& report) { report("g"); }, other.Handlers());
  ASSERT_TRUE(RunEventsUntil([&] { return other.done; }));
  EXPECT_EQ(other.got, QStringList{"g"});
  EXPECT_FALSE(e.Active());
  EXPECT_TRUE(queue.Busy());
  EXPECT_EQ(runs->load(), 1);

  gate->Open();
  ASSERT_TRUE(RunEventsUntil([&] { return first.done && second.done && third.done; }));
  EXPECT_EQ(first.got, QStringList{"one"});
  // The next read is the last one asked for; both waiting requesters hear it.
  EXPECT_EQ(second.got, QStringList{"four"});
  EXPECT_EQ(third.got, second.got);
  EXPECT_TRUE(dropped.got.isEmpty());
  EXPECT_FALSE(dropped.done);
  EXPECT_EQ(runs->load(), 2);
  EXPECT_FALSE(queue.Busy());
  EXPECT_FALSE(a.Active() || b.Active() || c.Active());
}

TEST(BackgroundReadsTest, ARequestDuringAReadThatHasReportedGetsAReadOfItsOwnAtOnce) {
  Queue queue;
  auto gate = std::make_shared<Gate>();
  auto runs = std::make_shared<std::atomic<int>>(0);
  Requester first, second;
  ReadTicket a = queue.Read("/f", GatedRead(gate, "one", runs, true), first.Handlers());
  ASSERT_TRUE(RunEventsUntil([&] { return first.got.size() == 1; }));
  // Stuck on a link: the folder's own entries are known, and a new request
  // hears them from a read of its own without waiting for the stuck one.
  ReadTicket b = queue.Read("/f", GatedRead(gate, "two", runs, true), second.Handlers());
  ASSERT_TRUE(RunEventsUntil([&] { return second.got.size() == 1; }));
  EXPECT_EQ(second.got, QStringList{"two before"});
  EXPECT_EQ(first.got, QStringList{"one before"});
  gate->Open();
  ASSERT_TRUE(RunEventsUntil([&] { return first.done && second.done; }));
  EXPECT_EQ(first.got, (QStringList{"one before", "one"}));
  EXPECT_EQ(second.got, (QStringList{"two before", "two"}));
  EXPECT_FALSE(queue.Busy());
}

TEST(BackgroundReadsTest, WaitingRequestsEndWhenTheirReadCannotStart) {
  Queue queue;
  auto gate = std::make_shared<Gate>();
  auto runs = std::make_shared<std::atomic<int>>(0);
  bool threadsLeft = true;
  queue.SetStarter([&threadsLeft](std::function<void()> work) {
    if (!threadsLeft)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    telefilo::RunDetached(std::move(work));
  });
  Requester first, waiting;
  ReadTicket a = queue.Read("/f", GatedRead(gate, "one", runs), first.Handlers());
  ASSERT_TRUE(RunEventsUntil([&] { return runs->load() == 1; }));
  ReadTicket b = queue.Read("/f", GatedRead(gate, "two", runs), waiting.Handlers());
  threadsLeft = false;
  gate->Open();
  ASSERT_TRUE(RunEventsUntil([&] { return first.done && waiting.done; }));
  EXPECT_EQ(first.got, QStringList{"one"});
  EXPECT_TRUE(waiting.got.isEmpty());
  EXPECT_FALSE(b.Active());
  EXPECT_FALSE(queue.Busy());
  EXPECT_EQ(queue.Running(), 0);
}

TEST(BackgroundReadsTest, ThreadsAreFewAndReadsPastThemWaitForOneToEnd) {
  Queue queue;
  auto gate = std::make_shared<Gate>();
  auto runs = std::make_shared<std::atomic<int>>(0);
  int started = 0;
  queue.SetStarter([&started](std::function<void()> work) {
    ++started;
    telefilo::RunDetached(std::move(work));
  });
  // Each folder on a mount that never answers; the last request is dropped
  // before a thread is free for it.
  constexpr int kFolders = 12;
  std::vector<Requester> requesters(kFolders);
  std::vector<ReadTicket> tickets;
  for (int i = 0; i < kFolders; ++i) {
    const QString name = QStringLiteral("/f%1").arg(i);
    tickets.push_back(queue.Read(name, GatedRead(gate, name, runs), requesters[i].Handlers()));
  }
  tickets.back().Cancel();
  EXPECT_LT(started, kFolders - 1);
  EXPECT_GT(started, 0);
  EXPECT_EQ(queue.Running(), kFolders);
  gate->Open();
  ASSERT_TRUE(RunEventsUntil([&] {
    return std::all_of(requesters.begin(), requesters.end() - 1,
                       [](const Requester& r) { return r.done; });
  }));
  for (int i = 0; i < kFolders - 1; ++i)
    EXPECT_EQ(requesters[i].got, QStringList{QStringLiteral("/f%1").arg(i)});
  EXPECT_FALSE(requesters.back().done);
  EXPECT_EQ(started, kFolders - 1);
  ASSERT_TRUE(RunEventsUntil([&] { return queue.Running() == 0; }));
  EXPECT_FALSE(queue.Busy());
}

TEST(BackgroundReadsTest, ReadsThatFellSilentLeaveTheirPlacesToTheNext) {
  // More sub-folders of one share that never answers than there are places,
  // each read on its own; a folder elsewhere is read all the same.
  Queue queue;
  constexpr std::chrono::milliseconds kSilentAfter(20);
  queue.SetSilentAfter(kSilentAfter);
  auto gate = std::make_shared<Gate>();
  auto runs = std::make_shared<std::atomic<int>>(0);
  int started = 0;
  queue.SetStarter([&started](std::function<void()> work) {
    ++started;
    telefilo::RunDetached(std::move(work));
  });
  constexpr int kStuck = 12;
  std::vector<Requester> stuck(kStuck);
  std::vector<ReadTicket> tickets;
  for (int i = 0; i < kStuck; ++i) {
    const QString name = QStringLiteral("/share/f%1").arg(i);
    tickets.push_back(queue.Read(name, GatedRead(gate, name, runs), stuck[i].Handlers()));
  }
  Requester elsewhere;
  tickets.push_back(queue.Read(
      "/elsewhere", [](const Queue::Report& report) { report("/elsewhere"); },
      elsewhere.Handlers()));
  EXPECT_TRUE(RunEventsUntil([&] { return elsewhere.done; }));
  EXPECT_EQ(elsewhere.got, QStringList{"/elsewhere"});
  EXPECT_EQ(started, kStuck + 1);

  // Threads stuck for good still have a bound: past it nothing more starts,
  // however long the reads have been silent.
  constexpr int kBound = 32;
  std::vector<Requester> more(kBound + 8 - kStuck);
  for (size_t i = 0; i < more.size(); ++i) {
    const QString name = QStringLiteral("/share/g%1").arg(i);
    tickets.push_back(queue.Read(name, GatedRead(gate, name, runs), more[i].Handlers()));
  }
  // The read elsewhere has ended: one more than the bound were started.
  EXPECT_TRUE(RunEventsUntil([&] { return started == kBound + 1; }));
  bool waited = false;
  QTimer::singleShot(10 * kSilentAfter, [&waited] { waited = true; });
  ASSERT_TRUE(RunEventsUntil([&] { return waited; }));
  EXPECT_EQ(started, kBound + 1);
  gate->Open();
  ASSERT_TRUE(RunEventsUntil([&] { return queue.Running() == 0; }));
  for (int i = 0; i < kStuck; ++i)
    EXPECT_EQ(stuck[i].got, QStringList{QStringLiteral("/share/f%1").arg(i)});
}

TEST(BackgroundReadsTest, ACancelledOrDestroyedTicketHearsNothingMore) {
  Queue queue;
  auto gate = std::make_shared<Gate>();
  auto runs = std::make_shared<std::atomic<int>>(0);
  Requester cancelled, destroyed;
  ReadTicket a = queue.Read("/f", GatedRead(gate, "one", runs, true), cancelled.Handlers());
  {
    ReadTicket b = queue.Read("/h", GatedRead(gate, "two", runs, true), destroyed.Handlers());
    ASSERT_TRUE(
        RunEventsUntil([&] { return cancelled.got.size() == 1 && !destroyed.got.isEmpty(); }));
  }
  a.Cancel();
  EXPECT_FALSE(a.Active());
  EXPECT_FALSE(queue.Busy()) << "no requester waits any more";
  gate->Open();
  // A new read of the key runs as ever.
  Requester later;
  ReadTicket c = queue.Read(
      "/f", [](const Queue::Report& report) { report("fresh"); }, later.Handlers());
  ASSERT_TRUE(RunEventsUntil([&] { return later.done; }));
  EXPECT_EQ(later.got, QStringList{"fresh"});
  EXPECT_EQ(cancelled.got, QStringList{"one before"});
  EXPECT_EQ(destroyed.got, QStringList{"two before"});
  EXPECT_FALSE(cancelled.done || destroyed.done);
}

TEST(BackgroundReadsTest, AReadThatOutlivesItsQueueReachesNothing) {
  auto gate = std::make_shared<Gate>();
  auto ended = std::make_shared<std::atomic<bool>>(false);
  Requester requester;
  {
    Queue queue;
    ReadTicket ticket = queue.Read(
        "/f",
        [gate, ended](const Queue::Report& report) {
          gate->Wait();
          report("late");
          ended->store(true);
        },
        requester.Handlers());
    ASSERT_TRUE(queue.Busy());
  }
  // The queue went while its read was stuck; the read ends later.
  gate->Open();
  ASSERT_TRUE(RunEventsUntil([&] { return ended->load(); }));
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(requester.got.isEmpty());
  EXPECT_FALSE(requester.done);
}

}  // namespace
