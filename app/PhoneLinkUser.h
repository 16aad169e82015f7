#pragma once

#include <QObject>
#include <QPointer>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "Transfers.h"

namespace telefilo {

// What the phone thread tells the person at the computer, handed to the
// window on the UI thread: progress and lists as queued calls, in order;
// messages and questions as calls the phone thread waits for, so that what
// goes on the wire and what shows on screen keep their order. Called on the
// UI thread itself (a test driving the link there), it calls straight through.
class PhoneLinkUser : public TransferUser {
 public:
  // `window` lives on the UI thread and shows everything; `context` is its
  // QObject side.
  PhoneLinkUser(TransferUser& window, QObject* context) : window_(window), context_(context) {}

  // From here on nothing more reaches the window and nothing waits for it:
  // the window is going away. Any thread.
  void Detach();

  void ShowLinkMessage(const QString& text) override;
  // Cancel is a flag the link reads itself; there is nothing to pump.
  void ProcessMessages() override;
  void ShowCommandMessage(const QString& text) override;
  bool AskQuestion(TransferQuestion question, const QString& text) override;
  ReplaceAnswer AskReplace(const QString& name, bool onPhone, const QString& text) override;
  void BatchStarted(const QString& operation, int files, qint64 bytes) override;
  void BatchCounted(int files, qint64 bytes) override;
  void FileStarted(const QString& name, const QString& sizeText, qint64 size) override;
  void FileProgress(qint64 fileDone, qint64 batchDone, qint64 lineBytes) override;
  void FileFinished(FileOutcome outcome, qint64 batchDone) override;
  void BatchFinished(const TransferOutcome& outcome) override;
  void Disconnected() override;
  void RemoteRowDeleted(int index) override;
  void RemoteListRefreshed(const QList<RemoteRow>& rows) override;

  // Runs `call` on the UI thread after what was handed over before it.
  void Post(std::function<void()> call);

 private:
  // Runs `call` on the UI thread and waits until it has returned; false
  // when the window went away first.
  bool Wait(const std::function<void()>& call);
  bool OnUiThread() const;

  TransferUser& window_;
  QPointer<QObject> context_;
  std::mutex mutex_;
  std::condition_variable answered_;
  bool detached_ = false;
};

}  // namespace telefilo
