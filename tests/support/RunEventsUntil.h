// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>

// Lets queued events (the port watcher's lists, window updates) arrive until
// `done` holds. The bound only guards against a side that never answers.
template <typename Done>
bool RunEventsUntil(Done done, std::chrono::milliseconds bound = std::chrono::seconds(5)) {
  const QDeadlineTimer deadline(bound);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}
