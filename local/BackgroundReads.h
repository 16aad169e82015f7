// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

namespace telefilo {

// Hands calls from other threads to the thread that made it. Once it is
// destroyed, calls are dropped, also those already on their way; a thread
// that outlives it may go on calling.
class Mailbox {
 public:
  using Sender = std::function<void(std::function<void()> call)>;

  Mailbox();
  ~Mailbox();
  Mailbox(const Mailbox&) = delete;
  Mailbox& operator=(const Mailbox&) = delete;

  // Queues `call` for the owning thread; any thread may keep and use it.
  Sender MakeSender() const;

 private:
  struct Shared {
    std::mutex mutex;
    QObject* context = nullptr;
  };
  std::shared_ptr<Shared> shared_;
  std::unique_ptr<QObject> context_;
};

// Runs `work` on a thread of its own that nobody waits for: a read stuck on
// a mount that never answers holds up neither its caller nor the program's
// end (the thread ends with the process).
void RunDetached(std::function<void()> work);

// The hold of one requester on a read: what the read still reports reaches
// the requester until the ticket is cancelled or destroyed.
class ReadTicket {
 public:
  struct Waiter {
    virtual ~Waiter() = default;
    virtual void Drop() = 0;
    bool cancelled = false;
    bool finished = false;
  };

  ReadTicket() = default;
  explicit ReadTicket(std::shared_ptr<Waiter> waiter) : waiter_(std::move(waiter)) {}
  ~ReadTicket() { Cancel(); }
  ReadTicket(ReadTicket&& other) noexcept : waiter_(std::move(other.waiter_)) {}
  ReadTicket& operator=(ReadTicket&& other) noexcept {
    if (this != &other) {
      Cancel();
      waiter_ = std::move(other.waiter_);
    }
    return *this;
  }

  void Cancel() {
    if (!waiter_) return;
    waiter_->cancelled = true;
    waiter_->Drop();
    waiter_.reset();
  }
  // Whether the read has more to report to this requester.
  bool Active() const { return waiter_ && !waiter_->cancelled && !waiter_->finished; }

 private:
  std::shared_ptr<Waiter> waiter_;
};

// Reads that run off the owning thread and report there in batches. A
// request starts a read of its own, unless a read of the same key has not
// reported anything yet: that one is still opening the folder (or stuck
// doing so on a mount that never answers), and the request waits for the
// read after it, which starts as soon as no read of the key is still
// silent. So every requester gets contents read after its request, and a
// folder on a dead mount costs one stuck thread however often it is asked
// for, while a folder that is only held up by a link reports at once.
template <typename Batch>
class ReadQueue {
 public:
  using Report = std::function<void(const Batch&)>;
  using Work = std::function<void(const Report& report)>;
  struct Handlers {
    std::function<void(const Batch&)> batch;
    std::function<void()> done;  // the read has ended
  };

  ReadTicket Read(const QString& key, Work work, Handlers handlers) {
    auto waiter = std::make_shared<Waiter>();
    waiter->handlers = std::move(handlers);
    KeyState& state = keys_[key];
    if (std::any_of(state.runs.begin(), state.runs.end(),
                    [](const Run& run) { return !run.reported; })) {
      Prune(state.next);
      state.next.append(waiter);
      state.nextWork = std::move(work);
    } else {
      Start(key, {waiter}, std::move(work));
    }
    return ReadTicket(waiter);
  }

  // What starts a read's thread; RunDetached unless a test wants a start
  // that fails.
  void SetStarter(std::function<void(std::function<void()>)> starter) {
    starter_ = std::move(starter);
  }

  static constexpr std::chrono::milliseconds kSilentAfter{300};
  // How long a read may say nothing before it no longer holds a place among
  // the reads that run at once (`kSilentAfter` unless a test wants it shorter).
  void SetSilentAfter(std::chrono::milliseconds silentAfter) { silentAfter_ = silentAfter; }

  // How many reads are under way, whether anyone still waits for them or not.
  int Running() const {
    int running = 0;
    for (const KeyState& state : keys_) running += static_cast<int>(state.runs.size());
    return running;
  }

  // Whether any read has more to report to a requester still waiting.
  bool Busy() const {
    const auto live = [](const Waiters& waiters) {
      return std::any_of(waiters.begin(), waiters.end(),
                         [](const auto& waiter) { return !waiter->cancelled; });
    };
    for (const KeyState& state : keys_) {
      if (live(state.next)) return true;
      for (const Run& run : state.runs) {
        if (live(run.waiters)) return true;
      }
    }
    return false;
  }

 private:
  struct Waiter : ReadTicket::Waiter {
    Handlers handlers;
    void Drop() override { handlers = {}; }
  };
  using Waiters = QList<std::shared_ptr<Waiter>>;
  using Clock = std::chrono::steady_clock;
  struct Run {
    quint64 id;
    Waiters waiters;
    bool reported = false;
    Work work;  // until its thread starts
    bool started = false;
    Clock::time_point heard{};  // its start or its last batch
  };
  struct KeyState {
    QList<Run> runs;  // under way
    Waiters next;     // waiting for the next read
    Work nextWork;
  };

  static void Prune(Waiters& waiters) {
    waiters.removeIf([](const auto& waiter) { return waiter->cancelled; });
  }

  Run* FindRun(const QString& key, quint64 id) {
    const auto found = keys_.find(key);
    if (found == keys_.end()) return nullptr;
    for (Run& run : found->runs) {
      if (run.id == id) return &run;
    }
    return nullptr;
  }

  // Threads stuck on a mount that never answers stay. Past this many
  // running and lately heard from, a read waits for one to end or to fall
  // silent: reads stuck in sub-folders of one dead share, each on a key of
  // its own, hold up nothing else. Past the hard bound every read waits.
  static constexpr int kMaxThreads = 8;
  static constexpr int kMaxThreadsAtAll = 32;

  // Whether another thread may start now; if not only because the reads
  // under way were heard from lately, a look again once they may have
  // fallen silent.
  bool MayLaunch() {
    if (threads_ >= kMaxThreadsAtAll) return false;
    if (threads_ < kMaxThreads) return true;
    const Clock::time_point now = Clock::now();
    Clock::time_point firstSilence = Clock::time_point::max();
    int lively = 0;
    for (const KeyState& state : keys_) {
      for (const Run& run : state.runs) {
        if (!run.started || now - run.heard >= silentAfter_) continue;
        ++lively;
        firstSilence = std::min(firstSilence, run.heard + silentAfter_);
      }
    }
    if (lively < kMaxThreads) return true;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(firstSilence - now);
    if (!retry_) {
      retry_ = std::make_unique<QTimer>();
      retry_->setSingleShot(true);
      QObject::connect(retry_.get(), &QTimer::timeout, retry_.get(), [this] { LaunchQueued(); });
    }
    if (!retry_->isActive()) retry_->start(std::max<int>(1, static_cast<int>(wait.count())));
    return false;
  }

  void Start(const QString& key, Waiters waiters, Work work) {
    const quint64 id = ++lastRun_;
    keys_[key].runs.append(Run{id, std::move(waiters), false, std::move(work), false});
    if (!queued_.isEmpty() || !MayLaunch()) {
      queued_.append({key, id});
      return;
    }
    Launch(key, id);
  }

  // Starts the thread of a run; one that cannot start is removed, and the
  // failure thrown.
  void Launch(const QString& key, quint64 id) {
    Run* run = FindRun(key, id);
    Work work = std::exchange(run->work, {});
    const Mailbox::Sender send = mailbox_.MakeSender();
    ReadQueue* self = this;  // used only in calls the mailbox delivers, so while it lives
    try {
      starter_([send, self, key, id, work = std::move(work)] {
        const Report report = [&](const Batch& batch) {
          send([self, key, id, batch] { self->Deliver(key, id, batch); });
        };
        try {
          work(report);
        } catch (...) {
          // A read that fails ends with what it reported so far.
        }
        send([self, key, id] { self->Finish(key, id); });
      });
    } catch (...) {
      keys_[key].runs.removeIf([id](const Run& other) { return other.id == id; });
      throw;
    }
    run->started = true;
    run->heard = Clock::now();
    ++threads_;
  }

  // Starts queued runs while threads are free. A run nobody waits for any
  // more is dropped unstarted; one whose thread cannot start ends at once.
  void LaunchQueued() {
    while (!queued_.isEmpty() && MayLaunch()) {
      const auto [key, id] = queued_.takeFirst();
      Run* run = FindRun(key, id);
      if (!run) continue;
      Prune(run->waiters);
      if (run->waiters.isEmpty()) {
        keys_[key].runs.removeIf([id](const Run& other) { return other.id == id; });
        StartNextIfDue(key);
        continue;
      }
      const Waiters waiters = run->waiters;
      try {
        Launch(key, id);
      } catch (...) {
        Fail(key, waiters);
      }
    }
  }

  // Ends `waiters`, whose read could not start, with nothing.
  void Fail(const QString& key, const Waiters& waiters) {
    for (const auto& waiter : waiters) waiter->finished = true;
    // The key may have no reads left.
    const auto found = keys_.find(key);
    if (found != keys_.end() && found->runs.isEmpty() && found->next.isEmpty())
      keys_.erase(found);
    for (const auto& waiter : waiters) {
      if (waiter->cancelled || !waiter->handlers.done) continue;
      const auto handler = waiter->handlers.done;
      handler();
    }
  }

  // Starts the read the waiting requests want once no read of the key is
  // silent any more.
  void StartNextIfDue(const QString& key) {
    const auto found = keys_.find(key);
    if (found == keys_.end()) return;
    Prune(found->next);
    const bool silent = std::any_of(found->runs.begin(), found->runs.end(),
                                    [](const Run& run) { return !run.reported; });
    if (found->next.isEmpty() || silent) {
      if (found->next.isEmpty() && found->runs.isEmpty()) keys_.erase(found);
      return;
    }
    Waiters waiters = std::exchange(found->next, {});
    try {
      Start(key, waiters, std::exchange(found->nextWork, {}));
    } catch (...) {
      // No thread to read with: the waiting requests end with nothing
      // rather than wait for a read that never comes.
      Fail(key, waiters);
    }
  }

  void Deliver(const QString& key, quint64 id, const Batch& batch) {
    Run* run = FindRun(key, id);
    if (!run) return;
    run->reported = true;
    run->heard = Clock::now();
    const Waiters waiters = run->waiters;
    StartNextIfDue(key);
    // A handler may start or cancel reads, which changes keys_.
    for (const auto& waiter : waiters) {
      if (waiter->cancelled || !waiter->handlers.batch) continue;
      // A copy: the handler may cancel its own ticket, which drops the original.
      const auto handler = waiter->handlers.batch;
      handler(batch);
    }
  }

  void Finish(const QString& key, quint64 id) {
    Run* run = FindRun(key, id);
    if (!run) return;
    const Waiters finished = run->waiters;
    keys_[key].runs.removeIf([id](const Run& other) { return other.id == id; });
    --threads_;
    StartNextIfDue(key);
    LaunchQueued();
    for (const auto& waiter : finished) waiter->finished = true;
    for (const auto& waiter : finished) {
      if (waiter->cancelled || !waiter->handlers.done) continue;
      const auto handler = waiter->handlers.done;
      handler();
    }
  }

  QHash<QString, KeyState> keys_;
  quint64 lastRun_ = 0;
  std::function<void(std::function<void()>)> starter_ = RunDetached;
  int threads_ = 0;                            // started and not yet finished
  QList<std::pair<QString, quint64>> queued_;  // runs waiting for a thread
  std::chrono::milliseconds silentAfter_ = kSilentAfter;
  std::unique_ptr<QTimer> retry_;  // looks at the queued runs again
  Mailbox mailbox_;                // last, so destroyed first: nothing reaches a queue half gone
};

}  // namespace telefilo
