#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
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

// Reads that run off the owning thread and report there in batches. At most
// one read per key runs at a time: requests that come while it runs share
// the next read, which starts when it ends. So every requester gets
// contents read after its request, and a folder on a dead mount costs one
// stuck thread however often it is asked for.
template <typename Batch>
class ReadQueue {
 public:
  using Report = std::function<void(const Batch&)>;
  using Work = std::function<void(const Report& report)>;
  struct Handlers {
    std::function<void(const Batch&)> batch;
    std::function<void()> done;  // the read has ended
  };

  // Runs `work` for `key`, now or after the read of `key` under way.
  ReadTicket Read(const QString& key, Work work, Handlers handlers) {
    auto waiter = std::make_shared<Waiter>();
    waiter->handlers = std::move(handlers);
    const auto found = keys_.find(key);
    if (found != keys_.end()) {
      Prune(found->next);
      found->next.append(waiter);
      found->nextWork = std::move(work);
    } else {
      keys_.insert(key, KeyState{{waiter}, {}, {}});
      Start(key, std::move(work));
    }
    return ReadTicket(waiter);
  }

  // Whether any read has more to report to a requester still waiting.
  bool Busy() const {
    for (const KeyState& state : keys_) {
      for (const auto* list : {&state.current, &state.next}) {
        for (const auto& waiter : *list) {
          if (!waiter->cancelled) return true;
        }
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
  struct KeyState {
    Waiters current;  // waiting for the read under way
    Waiters next;     // waiting for the one after it
    Work nextWork;
  };

  static void Prune(Waiters& waiters) {
    waiters.removeIf([](const auto& waiter) { return waiter->cancelled; });
  }

  void Start(const QString& key, Work work) {
    const Mailbox::Sender send = mailbox_.MakeSender();
    ReadQueue* self = this;  // used only in calls the mailbox delivers, so while it lives
    try {
      RunDetached([send, self, key, work = std::move(work)] {
        const Report report = [&](const Batch& batch) {
          send([self, key, batch] { self->Deliver(key, batch); });
        };
        try {
          work(report);
        } catch (...) {
          // A read that fails ends with what it reported so far.
        }
        send([self, key] { self->Finish(key); });
      });
    } catch (...) {
      keys_.remove(key);
      throw;
    }
  }

  void Deliver(const QString& key, const Batch& batch) {
    const auto found = keys_.constFind(key);
    if (found == keys_.constEnd()) return;
    // A handler may start or cancel reads, which changes keys_.
    const Waiters waiters = found->current;
    for (const auto& waiter : waiters) {
      if (waiter->cancelled || !waiter->handlers.batch) continue;
      // A copy: the handler may cancel its own ticket, which drops the original.
      const auto handler = waiter->handlers.batch;
      handler(batch);
    }
  }

  void Finish(const QString& key) {
    const auto found = keys_.find(key);
    if (found == keys_.end()) return;
    const Waiters finished = found->current;
    Prune(found->next);
    if (found->next.isEmpty()) {
      keys_.erase(found);
    } else {
      found->current = std::exchange(found->next, {});
      Start(key, std::exchange(found->nextWork, {}));
    }
    for (const auto& waiter : finished) waiter->finished = true;
    for (const auto& waiter : finished) {
      if (waiter->cancelled || !waiter->handlers.done) continue;
      const auto handler = waiter->handlers.done;
      handler();
    }
  }

  QHash<QString, KeyState> keys_;
  Mailbox mailbox_;  // last, so destroyed first: nothing reaches a queue half gone
};

}  // namespace telefilo
