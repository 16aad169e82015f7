/*
 * Runs each job on a dedicated QThread through a worker object that lives there, so jobs queued on
 * that worker run one after another. Each job's follow-up is posted back to the `ui` object's
 * thread together with any exception the job threw. `pending_` goes up when a job is given and
 * down just before its follow-up runs.
 */
#include "PhoneThread.h"

#include <QPointer>

namespace telefilo {

PhoneThread::PhoneThread(QObject* ui) : ui_(ui) {
  thread_.setObjectName(QStringLiteral("phone"));
  worker_ = new QObject;
  worker_->moveToThread(&thread_);
  // The worker is deleted only after the thread's loop has finished, never while a job may still
  // use it.
  connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_.start();
}

PhoneThread::~PhoneThread() {
  thread_.quit();
  thread_.wait();
}

void PhoneThread::Run(Job job, Done done) {
  ++pending_;
  QPointer<QObject> ui(ui_);
  QMetaObject::invokeMethod(
      worker_,
      [this, ui, job = std::move(job), done = std::move(done)]() {
        std::exception_ptr error;
        try {
          job();
        } catch (...) {
          // Captured here so the exception can cross to the UI thread and reach `done`.
          error = std::current_exception();
        }
        // If the UI object is already destroyed, the follow-up is dropped and `pending_` is left
        // as it is.
        if (!ui) return;
        QMetaObject::invokeMethod(
            ui.data(),
            [this, done, error] {
              --pending_;
              done(error);
            },
            Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

}  // namespace telefilo
