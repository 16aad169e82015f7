// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <string>
#include <vector>

#include "Link.h"
#include "Pacing.h"
#include "PhoneSim.h"
#include "QtPrinters.h"
#include "Session.h"

// Records what the link shows the user; ProcessMessages can act like a click.
class RecordingUser : public telefilo::LinkUser {
 public:
  void ShowLinkMessage(const QString& text) override { messages.append(text); }
  void ProcessMessages() override {
    ++pumps;
    if (onPump) onPump();
  }
  void FileDataReceived(int dataBytes, int packetLength) override {
    fileBytes += dataBytes;
    packetSizes.push_back(packetLength);
  }

  QStringList messages;
  int pumps = 0;
  long long fileBytes = 0;
  std::vector<int> packetSizes;
  std::function<void()> onPump;
};

using Bytes = std::vector<uint8_t>;

// The link's messages the tests look for.
inline const QString kNoAnswer = QStringLiteral("$Error or unhandled code! 0x00");
inline const QString kShortHead = QStringLiteral("Less than 3 bytes in read buffer.");

inline Bytes ToBytes(std::initializer_list<int> values) {
  Bytes bytes;
  for (int v : values) bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

// A phone on a pseudo-terminal serving a temporary folder, and the program's
// link opened on it. Pacing runs at 3% of its real length.
class PhoneFixture : public ::testing::Test {
 protected:
  static constexpr double kScale = 0.03;

  void SetUp() override {
    telefilo::Pacing::SetScale(kScale);
    ASSERT_TRUE(root.isValid());
    QDir(root.path()).mkpath(QStringLiteral("Pictures/2005"));
    QDir(root.path()).mkpath(QStringLiteral("Ring tones"));
    WriteFile(QStringLiteral("hello.txt"), QByteArray("hello, phone"));
    telefilo::sim::PhoneSimOptions options;
    options.record = true;
    options.root = root.path().toStdString();
    sim = std::make_unique<telefilo::sim::PhoneSim>(options);
    link.state.ListingLines.emplace();
    link.port.SetPortNum(QString::fromStdString(sim->SlavePath()));
    link.port.PortOpen();
  }

  void TearDown() override {
    link.port.PortClose();
    sim.reset();
    telefilo::Pacing::SetScale(1.0);
  }

  void WriteFile(const QString& relative, const QByteArray& content) {
    QFile file(root.filePath(relative));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  // Runs the AT dialogue and CONNECT, then forgets what the phone received.
  void Connect() {
    ASSERT_EQ(telefilo::ObexConnect(link), telefilo::ConnectOutcome::Connected)
        << user.messages.join(QStringLiteral(" | ")).toStdString();
    sim->ClearReceived();
  }

  // A file GET: Connection ID 0 and the Name.
  void LoadFileGet(const QString& name) {
    auto& buffer = link.state.PacketBuffer;
    const Bytes head = ToBytes({0x83, 0x00, 0x00, 0xCB, 0, 0, 0, 0});
    std::copy(head.begin(), head.end(), buffer.begin());
    const int nameLength = telefilo::EncodeNameHeader(buffer, head.size(), name);
    const auto length = static_cast<uint16_t>(head.size() + nameLength);
    telefilo::WriteU16(buffer.data() + 1, length);
    link.state.PacketLength = length;
  }

  QTemporaryDir root;
  std::unique_ptr<telefilo::sim::PhoneSim> sim;
  RecordingUser user;
  telefilo::Link link{user};
};
