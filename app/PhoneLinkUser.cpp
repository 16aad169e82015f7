/*
 * Carries the transfer core's callbacks from the phone thread to the window on the UI thread.
 * Progress and list updates go through Post as queued calls that the phone thread does not wait
 * for. Messages and questions go through Wait, which blocks the phone thread until the UI thread
 * has run them. Both share mutex_ and detached_, so after Detach no new call is queued and no
 * thread is left waiting. A call made on the UI thread itself runs straight away.
 */
#include "PhoneLinkUser.h"

#include <QThread>
#include <memory>

namespace telefilo {

bool PhoneLinkUser::OnUiThread() const {
  // context_ is a QPointer, so once the window's object is destroyed it reads null and no thread
  // counts as the UI thread.
  return context_ && QThread::currentThread() == context_->thread();
}

void PhoneLinkUser::Detach() {
  {
    std::lock_guard lock(mutex_);
    detached_ = true;
  }
  // Wakes a Wait blocked on the phone thread so it can return false.
  answered_.notify_all();
}

void PhoneLinkUser::Post(std::function<void()> call) {
  if (OnUiThread()) {
    call();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    if (detached_ || !context_) return;
  }
  QMetaObject::invokeMethod(context_.data(), std::move(call), Qt::QueuedConnection);
}

bool PhoneLinkUser::Wait(const std::function<void()>& call) {
  if (OnUiThread()) {
    // Queuing the call and then blocking on the UI thread would never return, because the queued
    // call could not run while the thread waits.
    call();
    return true;
  }
  // Shared with the queued call, which may run after this wait gave up.
  struct Reply {
    bool done = false;
  };
  auto reply = std::make_shared<Reply>();
  {
    std::lock_guard lock(mutex_);
    // Checked under the lock that Detach takes, so nothing new is queued once Detach has run.
    if (detached_ || !context_) return false;
  }
  QMetaObject::invokeMethod(
      context_.data(),
      [this, reply, call] {
        {
          std::lock_guard lock(mutex_);
          // A queued call that runs only after Detach leaves the window alone and never sets done.
          if (detached_) return;
        }
        call();
        {
          std::lock_guard lock(mutex_);
          // Set under the mutex so the waiter's predicate cannot miss it between its check and its
          // sleep.
          reply->done = true;
        }
        answered_.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(mutex_);
  answered_.wait(lock, [&] { return reply->done || detached_; });
  // After a Detach, done is still false, so the caller learns that its question was never
  // answered.
  return reply->done;
}

void PhoneLinkUser::ShowLinkMessage(const QString& text) {
  Wait([this, text] { window_.ShowLinkMessage(text); });
}

void PhoneLinkUser::ProcessMessages() {}

void PhoneLinkUser::ShowCommandMessage(const QString& text) {
  Wait([this, text] { window_.ShowCommandMessage(text); });
}

bool PhoneLinkUser::AskQuestion(TransferQuestion question, const QString& text) {
  bool answer = false;
  // A window gone away answers No: nothing more is done.
  if (!Wait([this, question, text, &answer] { answer = window_.AskQuestion(question, text); })) {
    return false;
  }
  return answer;
}

ReplaceAnswer PhoneLinkUser::AskReplace(const QString& name, bool onPhone, const QString& text) {
  ReplaceAnswer answer = ReplaceAnswer::Cancel;
  // A window gone away answers Cancel: nothing more is replaced.
  if (!Wait([&] { answer = window_.AskReplace(name, onPhone, text); })) {
    return ReplaceAnswer::Cancel;
  }
  return answer;
}

void PhoneLinkUser::BatchCounted(int files, qint64 bytes) {
  // Arguments are captured by value because the lambda runs later, on the UI thread.
  Post([this, files, bytes] { window_.BatchCounted(files, bytes); });
}

void PhoneLinkUser::BatchStarted(const QString& operation, int files, qint64 bytes) {
  Post([this, operation, files, bytes] { window_.BatchStarted(operation, files, bytes); });
}

void PhoneLinkUser::FileStarted(const QString& name, const QString& sizeText, qint64 size) {
  Post([this, name, sizeText, size] { window_.FileStarted(name, sizeText, size); });
}

void PhoneLinkUser::FileProgress(qint64 fileDone, qint64 batchDone, qint64 lineBytes) {
  Post([this, fileDone, batchDone, lineBytes] {
    window_.FileProgress(fileDone, batchDone, lineBytes);
  });
}

void PhoneLinkUser::FileFinished(FileOutcome outcome, qint64 batchDone) {
  Post([this, outcome, batchDone] { window_.FileFinished(outcome, batchDone); });
}

void PhoneLinkUser::BatchFinished(const TransferOutcome& outcome) {
  Post([this, outcome] { window_.BatchFinished(outcome); });
}

void PhoneLinkUser::Disconnected() {
  Post([this] { window_.Disconnected(); });
}

void PhoneLinkUser::RemoteRowDeleted(int index) {
  Post([this, index] { window_.RemoteRowDeleted(index); });
}

void PhoneLinkUser::RemoteListRefreshed(const QList<RemoteRow>& rows) {
  // The rows are copied into the lambda so they stay valid until the UI thread runs it.
  Post([this, rows] { window_.RemoteListRefreshed(rows); });
}

}  // namespace telefilo
