// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "Framing.h"
#include "MainForm.h"
#include "Pacing.h"
#include "PhoneSim.h"
#include "PortMapTree.h"
#include "QtPrinters.h"
#include "RemoteRequests.h"
#include "ReportListView.h"
#include "RunEventsUntil.h"
#include "WrappingBar.h"

using Bytes = std::vector<uint8_t>;

template <std::size_t N>
Bytes ToBytes(const std::array<uint8_t, N>& packet) {
  return Bytes(packet.begin(), packet.end());
}

// A main window whose message boxes are recorded and answered by the test.
class WindowTest : public ::testing::Test {
 protected:
  // Pauses stay short, while the AT dialogue's bounds (100 ms at the
  // shortest after the reset, 2 s for the mode switch) keep room for a
  // phone thread that a loaded machine schedules late.
  static constexpr double kScale = 0.05;

  void SetUp() override {
    telefilo::Pacing::SetScale(kScale);
    ASSERT_TRUE(ports.ok());
    MakeForm();
  }

  // A new window, set up for the test, not yet shown.
  virtual void MakeForm() {
    delete form.data();
    form = new telefilo::TMainForm;
    // The window's first show creates the listing list; most tests never show it.
    form->link().state.ListingLines.emplace();
    form->SetMessageBoxHandler([this](const telefilo::MessageBoxRequest& request) {
      boxes.push_back(request);
      return answer;
    });
    // A shown window watches this port map (empty unless a test plugs
    // something in), never the machine's.
    form->SetPortMapRoots(ports.Roots());
    // Nor the machine's paired phones: BlueZ is looked for on a bus that
    // does not exist, unless a test brings its own.
    form->SetBluetoothBus(QStringLiteral("unix:path=/nonexistent/telefilo-test-bus"));
  }

  // Lets the phone command on the phone thread end and its results reach
  // the window.
  bool WaitForPhone() {
    return RunEventsUntil([this] { return !form || !form->PhoneBusy(); }, std::chrono::seconds(30));
  }
  // Clicks a phone command and waits until it has ended.
  void Click(QAction* action) {
    action->trigger();
    ASSERT_TRUE(WaitForPhone());
  }

  // Lets the local browser's reads (roots, sub-folders, the list's files)
  // report until none has more to say.
  bool SettleLocal() {
    QCoreApplication::processEvents();
    return RunEventsUntil([this] { return !form->LocalReadsPending(); });
  }

  // Lets the watcher's first list arrive, once a shown window has one.
  void SettleWatcher() {
    if (!form || !form->Watcher()) return;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (form->Watcher()->ListsHandedOver() < 1 && std::chrono::steady_clock::now() < bound) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QCoreApplication::sendPostedEvents();
  }

  void TearDown() override {
    delete form.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    telefilo::Pacing::SetScale(1.0);
  }

  QStringList BoxTexts() const {
    QStringList texts;
    for (const auto& box : boxes) texts.append(box.text);
    return texts;
  }

  // Lets the window's deferred deletion happen.
  static void DeleteClosedWindows() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // Closes the window as the user would and waits until its shutdown (on
  // the phone thread) has ended and it is destroyed; true when it was.
  bool CloseWindow() {
    form->close();
    return RunEventsUntil(
        [this] {
          DeleteClosedWindows();
          return form.isNull();
        },
        std::chrono::seconds(30));
  }

  // Adds local rows (as the local browser would) and returns them.
  QList<QTreeWidgetItem*> AddLocalRows(const QStringList& names) {
    QList<QTreeWidgetItem*> rows;
    for (const QString& name : names) rows.append(form->FilesView->AddRow(name, {"1"}, -1));
    return rows;
  }

  PortMapTree ports;
  QPointer<telefilo::TMainForm> form;
  std::vector<telefilo::MessageBoxRequest> boxes;
  QMessageBox::StandardButton answer = QMessageBox::Ok;
};

// The window with a simulated phone on the far side of a pseudo-terminal,
// serving a temporary folder:
//   Pictures/            (folder)  with 2005/ and sunset.jpg
//   Ring tones/          (folder)
//   hello.txt, Zebra.gif, apple.jpg, Äpfel.mp3
class PhoneWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ASSERT_TRUE(root.isValid());
    QDir dir(root.path());
    dir.mkpath(QStringLiteral("Pictures/2005"));
    dir.mkpath(QStringLiteral("Ring tones"));
    WriteFile(QStringLiteral("hello.txt"), "hello, phone");
    WriteFile(QStringLiteral("Zebra.gif"), "GIF89a");
    WriteFile(QStringLiteral("apple.jpg"), "jpeg");
    WriteFile(QStringLiteral("\u00C4pfel.mp3"), "mp3");
    WriteFile(QStringLiteral("Pictures/sunset.jpg"), "jpeg");
    telefilo::sim::PhoneSimOptions options;
    options.record = true;
    options.root = root.path().toStdString();
    sim = std::make_unique<telefilo::sim::PhoneSim>(options);
  }

  void TearDown() override {
    WindowTest::TearDown();
    sim.reset();
  }

  void WriteFile(const QString& relative, const QByteArray& content) {
    QFile file(root.filePath(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  // The port list offers the phone's port, as the watcher would. A shown
  // window's watcher has handed its first list over before.
  void OfferPort() {
    SettleWatcher();
    form->_NotifyEvent(true, telefilo::ParsePortList(QStringLiteral("\\DEVICE\\USBSER000=") +
                                                     QString::fromStdString(sim->SlavePath()) +
                                                     QStringLiteral("\r\n")));
  }

  void OpenPort() {
    OfferPort();
    form->btn_OpenPort->trigger();
    ASSERT_TRUE(form->link().port.IsOpen()) << BoxTexts().join(" | ").toStdString();
  }

  // Open port and OBEX Connect; the phone's record starts empty afterwards.
  void Connect() {
    OpenPort();
    Click(form->btn_OBEX_Connect);
    ASSERT_TRUE(form->link().state.IsConnected) << BoxTexts().join(" | ").toStdString();
    sim->ClearReceived();
  }

  // Packets the phone got since the last ClearReceived, once `count` are in.
  std::vector<Bytes> Packets(std::size_t count) {
    sim->WaitForPackets(count, std::chrono::milliseconds(2000));
    return sim->ReceivedPackets();
  }

  // Double-clicks a phone row as the user would and waits for the command.
  void DoubleClick(const QString& caption) {
    QTreeWidgetItem* row = PhoneRow(caption);
    ASSERT_NE(row, nullptr) << caption.toStdString();
    const QPoint at = form->LV->visualItemRect(row).center();
    QTest::mouseClick(form->LV->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(form->LV->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(WaitForPhone());
  }

  QTreeWidgetItem* PhoneRow(const QString& caption) {
    for (int i = 0; i < form->LV->topLevelItemCount(); ++i) {
      if (form->LV->topLevelItem(i)->text(0) == caption) return form->LV->topLevelItem(i);
    }
    return nullptr;
  }

  QTemporaryDir root;
  std::unique_ptr<telefilo::sim::PhoneSim> sim;
};

// A folder listing as the phone gives it: the GET, then one GET-continue.
inline std::vector<Bytes> ListingRequests() {
  return {ToBytes(telefilo::FolderListingTemplate), ToBytes(telefilo::GetContinuePacket)};
}

// `first` followed by the listing's requests.
inline std::vector<Bytes> ThenListing(const Bytes& first) {
  std::vector<Bytes> packets = {first};
  for (const Bytes& packet : ListingRequests()) packets.push_back(packet);
  return packets;
}

// The SETPATH into a child, as the program builds it.
inline Bytes SetPathInto(const QString& name) {
  Bytes packet = {0x85, 0, 0, 0x02, 0x00, 0xCB, 0, 0, 0, 0, 0x01, 0, 0};
  const auto n = static_cast<uint16_t>(name.size());
  const uint16_t length = 2 * n + 15;
  packet[1] = static_cast<uint8_t>(length >> 8);
  packet[2] = static_cast<uint8_t>(length);
  packet[11] = static_cast<uint8_t>((2 * n + 5) >> 8);
  packet[12] = static_cast<uint8_t>(2 * n + 5);
  for (QChar c : name) {
    packet.push_back(static_cast<uint8_t>(c.unicode() >> 8));
    packet.push_back(static_cast<uint8_t>(c.unicode()));
  }
  packet.push_back(0);
  packet.push_back(0);
  return packet;
}
