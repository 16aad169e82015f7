// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar: where the program is (port, phone, connection, the phone's
// current folder) and what the last batch did.
#include <QLabel>
#include <QStatusBar>

#include "MainForm.h"
#include "PlainText.h"

namespace telefilo {

namespace {

QLabel* MakeStatusLabel(const char* name, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QString::fromLatin1(name));
  // Port names, models and folder names come from outside.
  label->setTextFormat(Qt::PlainText);
  label->setContentsMargins(4, 0, 4, 0);
  return label;
}

}  // namespace

void TMainForm::BuildStatusBar() {
  QStatusBar* bar = statusBar();
  bar->setObjectName(QStringLiteral("StatusBar"));
  bar->setSizeGripEnabled(true);
  StatusConnection = MakeStatusLabel("StatusConnection", bar);
  StatusPhoneFolder = MakeStatusLabel("StatusPhoneFolder", bar);
  StatusNote = MakeStatusLabel("StatusNote", bar);
  // A long note is cut rather than widening the window.
  StatusNote->setMinimumWidth(1);
  StatusNote->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  bar->addWidget(StatusConnection);
  bar->addWidget(StatusPhoneFolder);
  bar->addWidget(StatusNote, 1);
  UpdateStatus();
}

QString TMainForm::RemotePath() const {
  return QLatin1Char('/') + remotePath_.join(QLatin1Char('/'));
}

void TMainForm::TrackRemoteFolder(const QString& name) {
  if (name == QLatin1String("/")) {
    remotePath_.clear();
  } else if (name == QLatin1String("..")) {
    // The root's parent is the root.
    if (!remotePath_.isEmpty()) remotePath_.removeLast();
  } else {
    remotePath_.append(name);
  }
  UpdateStatus();
}

void TMainForm::UpdateStatus() {
  const QString port = link_.port.PortNum();
  QString connection;
  if (openingBluetooth_) {
    // The phone's connect takes seconds; the port is not open yet.
    connection = QStringLiteral("Opening %1...").arg(port);
  } else if (!link_.port.IsOpen()) {
    connection = QStringLiteral("No port open");
  } else if (!link_.state.IsConnected) {
    connection = QStringLiteral("Port %1 open, not connected").arg(port);
  } else if (link_.phoneModel.isEmpty()) {
    connection = QStringLiteral("Connected to the phone on %1").arg(port);
  } else {
    connection = QStringLiteral("Connected to %1 on %2").arg(link_.phoneModel, port);
  }
  StatusConnection->setText(connection);
  StatusConnection->setToolTip(PlainToolTip(connection));

  const bool connected = link_.port.IsOpen() && link_.state.IsConnected;
  const QString folder = connected ? RemotePath() : QString();
  StatusPhoneFolder->setText(folder);
  StatusPhoneFolder->setToolTip(
      connected ? PlainToolTip(QStringLiteral("Phone folder: %1").arg(folder)) : QString());
  StatusPhoneFolder->setVisible(connected);
}

void TMainForm::SetStatusNote(const QString& text) {
  StatusNote->setText(text);
  StatusNote->setToolTip(text.isEmpty() ? QString() : PlainToolTip(text));
}

}  // namespace telefilo
