// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <functional>
#include <memory>

#include "LocalPaths.h"
#include "ProgressForm.h"
#include "WindowFixture.h"

// The main window and its progress window wired together as at start-up,
// shown, with the simulated phone on the far side and a temporary local
// folder as the chosen folder of the local tree. The phone serves the files
// of PhoneWindowTest and "movie.3gp", large enough for many packets.
class TransferWindowTest : public PhoneWindowTest {
 protected:
  static constexpr int kMovieSize = 20000;

  void SetUp() override {
    PhoneWindowTest::SetUp();
    ASSERT_TRUE(local.isValid());
    movie = RandomBytes(kMovieSize);
    WriteFile(QStringLiteral("movie.3gp"), movie);
    progress = std::make_unique<telefilo::TProgressForm>();
    form->SetProgressForm(progress.get());
    // The local tree's disk is the temporary folder.
    form->SetDiskRootsSource([this] { return QStringList{local.path()}; });
    form->show();
    ASSERT_TRUE(SettleLocal());
    ChooseLocalFolder(local.path());
  }

  void TearDown() override {
    PhoneWindowTest::TearDown();
    progress.reset();
  }

  static QByteArray RandomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    for (char& byte : bytes) byte = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return bytes;
  }

  // Selects the local tree's root node of `path`; none for an empty path.
  void ChooseLocalFolder(const QString& path) {
    QTreeWidgetItem* chosen = nullptr;
    for (int i = 0; i < form->TV->topLevelItemCount(); ++i) {
      QTreeWidgetItem* node = form->TV->topLevelItem(i);
      if (!path.isEmpty() &&
          node->data(0, telefilo::TMainForm::kDirNameRole).value<telefilo::TDirName>().path == path)
        chosen = node;
    }
    ASSERT_EQ(chosen == nullptr, path.isEmpty()) << path.toStdString();
    form->TV->setCurrentItem(chosen);
    ASSERT_EQ(form->CurrentLocalFolder(), path);
    ASSERT_TRUE(SettleLocal());
  }

  // Selects exactly the rows of `list` with these captions.
  static void Select(telefilo::ReportListView* list, const QStringList& captions) {
    list->clearSelection();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
      QTreeWidgetItem* row = list->topLevelItem(i);
      if (captions.contains(row->text(0))) row->setSelected(true);
    }
  }

  QByteArray LocalContent(const QString& name) const {
    QFile file(local.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QByteArray PhoneContent(const QString& name) const {
    QFile file(root.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  void WriteLocal(const QString& name, const QByteArray& content) {
    QFile file(local.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }

  // Whether the progress window's state is the one a finished batch leaves.
  void ExpectProgressWindowGone() {
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(form->isEnabled());
    EXPECT_FALSE(progress->Timer1->isActive());
  }

  // Every packet the phone received since the last ClearReceived.
  std::vector<Bytes> AllPackets() {
    sim->WaitForPackets(1000000, std::chrono::milliseconds(50));
    return sim->ReceivedPackets();
  }

  QTemporaryDir local;
  QByteArray movie;
  std::unique_ptr<telefilo::TProgressForm> progress;
};

// A request of `opcode` with Connection ID 0 and a Name header: the GET of a
// file (0x83) or its delete (0x82).
inline Bytes NamedRequest(uint8_t opcode, const QString& name) {
  const auto n = static_cast<uint16_t>(name.size());
  const uint16_t length = 2 * n + 13;
  Bytes packet = {opcode,
                  static_cast<uint8_t>(length >> 8),
                  static_cast<uint8_t>(length),
                  0xCB,
                  0,
                  0,
                  0,
                  0,
                  0x01,
                  static_cast<uint8_t>((2 * n + 5) >> 8),
                  static_cast<uint8_t>(2 * n + 5)};
  for (QChar c : name) {
    packet.push_back(static_cast<uint8_t>(c.unicode() >> 8));
    packet.push_back(static_cast<uint8_t>(c.unicode()));
  }
  packet.push_back(0);
  packet.push_back(0);
  return packet;
}

// Runs `step` whenever the window lets its messages run, until it returns
// true: what the user sees or does while a transfer runs.
class WhileRunning : public QObject {
 public:
  explicit WhileRunning(std::function<bool()> step) : step_(std::move(step)) {
    connect(&timer_, &QTimer::timeout, this, [this] {
      if (step_()) timer_.stop();
    });
    timer_.start(0);
  }

 private:
  std::function<bool()> step_;
  QTimer timer_;
};
