#pragma once

#include <QObject>
#include <QThread>
#include <exception>
#include <functional>

namespace telefilo {

// The one thread all phone work runs on, owned by the main window: the AT
// dialogue, every transaction and pause, the files a transfer reads and
// writes. Jobs run one at a time, in the order given; when one has ended,
// its follow-up runs on the UI thread with whatever the job threw.
class PhoneThread : public QObject {
  Q_OBJECT

 public:
  using Job = std::function<void()>;
  using Done = std::function<void(std::exception_ptr error)>;

  // `ui` is the UI-thread object the follow-ups run in; none runs once it
  // is gone.
  explicit PhoneThread(QObject* ui);
  // Waits for the running job to end; the owner raises Cancel first so
  // that it ends within its bounds.
  ~PhoneThread() override;

  void Run(Job job, Done done);

  // A job given and its follow-up not yet run (UI thread only).
  bool Busy() const { return pending_ > 0; }
  // Whether the caller is the phone thread.
  bool OnPhoneThread() const { return QThread::currentThread() == &thread_; }

 private:
  QObject* ui_;
  QThread thread_;
  QObject* worker_ = nullptr;  // lives on thread_
  int pending_ = 0;
};

}  // namespace telefilo
