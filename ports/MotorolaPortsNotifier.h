// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

#include "PortMap.h"
#include "PortMapRoots.h"

namespace telefilo {

// The modem ports among the map's values, as the port list text: lines
// "NAME=DATA" joined by CR LF, without one after the last line. NAME is the
// value's name upper-cased (ASCII letters only); a value is listed when its
// name contains "USBSER", and listed (again) when it contains "BTHMODEM".
// The values' order is kept.
QString ModemPortListText(const QList<PortMapValue>& values);

// Writes the port list text of `watchedKey` into `text`. When the map can no
// longer be read, `text` is left as it was and the result is false.
bool ScanModemPorts(const PortMap& watchedKey, QString& text);

// What a read of the change descriptor says beyond "something changed":
// the watch on the device folder has ended, or notices were lost (the
// queue overflowed, or a notice was cut short).
struct ChangeNotices {
  bool watchGone = false;
  bool overflowed = false;
};
ChangeNotices ReadChangeNotices(const char* data, std::size_t size);

// One port list as the text's lines give it: value name and device path.
struct ModemPort {
  QString name;
  QString device;
};
QList<ModemPort> ParsePortList(const QString& text);

// Where each port list goes, as its entries: ok is false when the map cannot
// be read or watched (the list is then empty).
using PortListCallback = std::function<void(bool ok, const QList<ModemPort>& ports)>;

// The port watcher: a thread of its own that hands the port list over at
// start and rescans after every change of the device folder <dev> (entries
// created, deleted, moved, or changed in owner or mode, as a new node is a
// moment after it appears); a rescan hands its list over only when it
// differs from the last one handed over. Between changes it sleeps in
// poll() with no time-out.
// A map that cannot be opened or watched is reported once, as (false, empty
// text), and the thread ends; it does not retry. So is a watch that ends
// later (the device folder deleted, moved or unmounted).
//
// Lists are delivered as queued calls on the thread of `context`, in the
// order they were scanned. An error of a scan or of a receiver is swallowed.
// Once Stop() has begun, no list is delivered, not even one already queued.
class PortWatcher {
 public:
  // Starts the thread at once. `context` must outlive the watcher.
  PortWatcher(const PortMapRoots& roots, QObject* context, PortListCallback receiver);
  ~PortWatcher();  // Stop()
  PortWatcher(const PortWatcher&) = delete;
  PortWatcher& operator=(const PortWatcher&) = delete;

  // Asks the thread to stop and waits for its end, which comes at once: the
  // stop wakes it from its wait. Safe to call more than once.
  void Stop();

  // How often the thread woke from its wait: once per change (or burst of
  // changes) and once for the stop; never merely because time passed.
  int WakeUps() const { return wakeUps_.load(); }
  // How many times the thread has read the map, whether it could or not.
  int Scans() const { return scans_.load(); }
  // How many lists the thread has queued for the context so far.
  int ListsHandedOver() const { return handedOver_.load(); }
  // Whether the thread has ended (after a stop, or after reporting a map
  // that cannot be read or watched).
  bool Ended() const { return ended_.load(); }

 private:
  void Run();
  void Watch();
  void HandOver(bool ok, const QString& list);

  const PortMapRoots roots_;
  QObject* const context_;
  const PortListCallback PortListReceiver;
  std::unique_ptr<PortMap> WatchedKey;  // the map, opened by the thread
  int ChangeEvent = -1;                 // inotify on <dev>, readable after a change
  int stopEvent_ = -1;                  // eventfd that Stop() signals
  std::atomic<bool> StopRequested{false};
  // Cleared by Stop(): lists still queued for the context are dropped.
  std::shared_ptr<std::atomic<bool>> delivering_;
  std::atomic<int> wakeUps_{0};
  std::atomic<int> scans_{0};
  std::atomic<int> handedOver_{0};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

// The program's start and stop of its one watcher.
std::unique_ptr<PortWatcher> StartPortWatcher(const PortMapRoots& roots, QObject* context,
                                              PortListCallback receiver);
void StopPortWatcher(std::unique_ptr<PortWatcher>& watcher);

}  // namespace telefilo
