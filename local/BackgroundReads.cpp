// SPDX-License-Identifier: GPL-3.0-or-later
#include "BackgroundReads.h"

#include <QMetaObject>
#include <thread>

namespace telefilo {

Mailbox::Mailbox() : shared_(std::make_shared<Shared>()), context_(std::make_unique<QObject>()) {
  shared_->context = context_.get();
}

Mailbox::~Mailbox() {
  {
    const std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->context = nullptr;
  }
  // Takes the calls still queued for it along.
  context_.reset();
}

Mailbox::Sender Mailbox::MakeSender() const {
  return [shared = shared_](std::function<void()> call) {
    // Queued while the mailbox is known to live; its end then drops the call.
    const std::lock_guard<std::mutex> lock(shared->mutex);
    if (shared->context)
      QMetaObject::invokeMethod(shared->context, std::move(call), Qt::QueuedConnection);
  };
}

void RunDetached(std::function<void()> work) { std::thread(std::move(work)).detach(); }

}  // namespace telefilo
