// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A private D-Bus daemon with python-dbusmock's BlueZ template standing in
// for org.bluez: real D-Bus, a fake Bluetooth stack.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QVariantMap>
#include <memory>

// Owns a private dbus-daemon in a temporary folder and a dbusmock process that claims org.bluez on
// it. StartBus must come before StartBluez, since the mock is pointed at Address() and waited for
// over the control connection. All helpers then send blocking method calls to org.bluez through
// that connection.
class FakeBluez {
 public:
  // The UUIDs of the services a phone may offer.
  static QString Uuid(const char* shortForm) {
    // Expands a 16-bit short form into the Bluetooth base UUID: "1234" becomes
    // "00001234-0000-1000-8000-00805f9b34fb".
    return QStringLiteral("0000%1-0000-1000-8000-00805f9b34fb").arg(QLatin1String(shortForm));
  }

  // Why the fake cannot run on this machine; empty when it can.
  static QString Missing() {
    if (DbusDaemon().isEmpty()) return QStringLiteral("dbus-daemon is not installed");
    if (Python().isEmpty()) return QStringLiteral("python3-dbusmock is not installed");
    return {};
  }

  ~FakeBluez() {
    // The mock goes first, while its bus still exists.
    StopBluez();
    StopBus();
  }

  // Starts the daemon; its address is Address().
  bool StartBus() {
    // The bus socket lives in dir_, so without that folder there is nowhere to listen.
    if (!dir_.isValid()) return false;
    address_ = QStringLiteral("unix:path=%1").arg(dir_.filePath(QStringLiteral("bus")));
    daemon_ = std::make_unique<QProcess>();
    // --nofork keeps the daemon as this child so terminate() reaches it; --print-address=1 writes
    // the address to standard output, which is read below as a readiness signal.
    daemon_->start(
        DbusDaemon(),
        {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
         QStringLiteral("--address=%1").arg(address_), QStringLiteral("--print-address=1")});
    if (!daemon_->waitForStarted(10000)) return false;
    // The address is printed once the daemon listens.
    const QDeadlineTimer deadline(10000);
    while (!daemon_->canReadLine()) {
      if (deadline.hasExpired() || !daemon_->waitForReadyRead(deadline.remainingTime()))
        return false;
    }
    // A named connection, so StopBus can disconnect it by the same name.
    control_ = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(address_, QStringLiteral("fake-bluez-control")));
    return control_->isConnected();
  }

  // Starts BlueZ's stand-in on the bus and waits until it owns org.bluez.
  bool StartBluez() {
    mock_ = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both bus addresses point at the private daemon, so whichever bus the mock uses is this one.
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address_);
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), address_);
    mock_->setProcessEnvironment(env);
    // The mock's errors go to the test's own stderr.
    mock_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    mock_->start(Python(), {QStringLiteral("-m"), QStringLiteral("dbusmock"),
                            QStringLiteral("--template"), QStringLiteral("bluez5")});
    if (!mock_->waitForStarted(10000)) return false;
    const QDeadlineTimer deadline(20000);
    // Polls every 20 ms until the name is owned, and gives up early if the mock has exited.
    while (!control_->interface()->isServiceRegistered(QStringLiteral("org.bluez"))) {
      if (deadline.hasExpired() || mock_->state() != QProcess::Running) return false;
      QThread::msleep(20);
    }
    return true;
  }

  void StopBluez() {
    if (!mock_) return;
    mock_->terminate();
    mock_->waitForFinished(10000);
    mock_.reset();
  }

  void StopBus() {
    // The wrapper is dropped before the named connection is closed.
    if (control_) {
      control_.reset();
      QDBusConnection::disconnectFromBus(QStringLiteral("fake-bluez-control"));
    }
    if (!daemon_) return;
    daemon_->terminate();
    daemon_->waitForFinished(10000);
    daemon_.reset();
  }

  QString Address() const { return address_; }

  QString AddAdapter(const QString& name) {
    return Call(QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), QStringLiteral("AddAdapter"),
                {name, QStringLiteral("desk")});
  }
  // A device that is not paired and offers nothing; returns its path.
  QString AddDevice(const QString& address, const QString& alias) {
    // Always on adapter "hci0", so the adapter must have been added under that name.
    return Call(QStringLiteral("/"), QStringLiteral("org.bluez.Mock"), QStringLiteral("AddDevice"),
                {QStringLiteral("hci0"), address, alias});
  }
  // A paired phone with the given services.
  QString AddPhone(const QString& address, const QString& alias, const QStringList& uuids) {
    const QString path = AddDevice(address, alias);
    // Paired and UUIDs are set after creation because AddDevice makes an unpaired device with no
    // services.
    Update(path, {{QStringLiteral("UUIDs"), uuids}, {QStringLiteral("Paired"), true}});
    return path;
  }
  void Update(const QString& path, const QVariantMap& properties) {
    Call(path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("UpdateProperties"),
         {QStringLiteral("org.bluez.Device1"), properties});
  }
  void RemoveDevice(const QString& path) {
    // Goes through the adapter's own interface at a fixed path, so the device disappears as if
    // BlueZ removed it.
    Call(QStringLiteral("/org/bluez/hci0"), QStringLiteral("org.bluez.Adapter1"),
         QStringLiteral("RemoveDevice"), {QVariant::fromValue(QDBusObjectPath(path))});
  }

  // The last call's error; empty when it went through.
  QString LastError() const { return lastError_; }

 private:
  static QString DbusDaemon() {
    return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  }

  // A python that has dbusmock: Debian's own first, whatever PATH names.
  static QString Python() {
    // Probed once per process and cached, even when nothing is found; each candidate gets up to 20
    // seconds to import dbusmock.
    static const QString found = [] {
      QStringList candidates = {QStringLiteral("/usr/bin/python3")};
      const QString onPath = QStandardPaths::findExecutable(QStringLiteral("python3"));
      if (!onPath.isEmpty()) candidates.append(onPath);
      for (const QString& python : candidates) {
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import dbusmock")});
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit &&
            probe.exitCode() == 0)
          return python;
      }
      return QString();
    }();
    return found;
  }

  // Blocks for up to 10 seconds and overwrites lastError_ on every call. It returns the reply's
  // first argument as an object path or text, or an empty string when there is none.
  QString Call(const QString& path, const QString& interface, const QString& method,
               const QVariantList& args) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), path, interface, method);
    call.setArguments(args);
    const QDBusMessage reply = control_->call(call, QDBus::Block, 10000);
    lastError_ = reply.type() == QDBusMessage::ErrorMessage ? reply.errorMessage() : QString();
    if (reply.arguments().isEmpty()) return {};
    const QVariant first = reply.arguments().constFirst();
    if (first.canConvert<QDBusObjectPath>()) return first.value<QDBusObjectPath>().path();
    return first.toString();
  }

  QTemporaryDir dir_;
  QString address_;
  std::unique_ptr<QProcess> daemon_;
  std::unique_ptr<QProcess> mock_;
  std::unique_ptr<QDBusConnection> control_;
  QString lastError_;
};
