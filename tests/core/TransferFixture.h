// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <deque>

#include "PhoneFixture.h"
#include "TransferRequests.h"
#include "Transfers.h"

// A request of `opcode` with Connection ID 0 and the Name `ascii`, written out
// by hand: opcode, 2n + 13, CB 00 00 00 00, 01, 2n + 5, the name in UTF-16
// high byte first, 00 00.
inline Bytes NamedRequest(uint8_t opcode, const std::string& ascii) {
  const int n = static_cast<int>(ascii.size());
  Bytes bytes = ToBytes({opcode, 0x00, 2 * n + 13, 0xCB, 0, 0, 0, 0, 0x01, 0x00, 2 * n + 5});
  for (char c : ascii) {
    bytes.push_back(0);
    bytes.push_back(static_cast<uint8_t>(c));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

// Records what a transfer shows the user and answers its questions. Link
// messages, message runs and file data go to the fixture's RecordingUser, so
// the engine's messages and the transfer's own land in one list, in order.
class TransferRecorder : public telefilo::TransferUser {
 public:
  explicit TransferRecorder(RecordingUser& base) : base_(base) {}

  void ShowLinkMessage(const QString& text) override { base_.ShowLinkMessage(text); }
  void ProcessMessages() override { base_.ProcessMessages(); }
  void FileDataReceived(int dataBytes, int packetLength) override {
    base_.FileDataReceived(dataBytes, packetLength);
  }

  void ShowCommandMessage(const QString& text) override { commandMessages.append(text); }
  bool AskQuestion(telefilo::TransferQuestion question, const QString& text) override {
    questions.append({question, text});
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }

  void ShowProgress() override {
    log.append(QStringLiteral("show"));
    shown = true;
  }
  void HideProgress() override {
    log.append(QStringLiteral("hide"));
    shown = false;
  }
  void SetProgressText(telefilo::ProgressText field, const QString& text) override {
    texts[field] = text;
    log.append(QStringLiteral("text %1=%2").arg(QString::number(static_cast<int>(field)), text));
  }
  void SetProgressMaximum(telefilo::ProgressBar bar, qint64 maximum) override {
    maxima[bar] = maximum;
    log.append(QStringLiteral("max PB%1=%2")
                   .arg(QString::number(static_cast<int>(bar) + 1), QString::number(maximum)));
  }
  void SetProgressPosition(telefilo::ProgressBar bar, qint64 position) override {
    positions[bar] = position;
    log.append(QStringLiteral("pos PB%1=%2")
                   .arg(QString::number(static_cast<int>(bar) + 1), QString::number(position)));
  }
  void SetBatchTotalBytes(qint64 total) override { batchTotal = total; }
  void LastPacketSended(qint64 count) override { sended.push_back(count); }

  void Disconnected() override { ++disconnects; }
  void RemoteRowDeleted(int index) override { deleted.push_back(index); }
  void RemoteListRefreshed(const QList<telefilo::RemoteRow>& rows) override {
    refreshes.append(rows);
  }

  struct Question {
    telefilo::TransferQuestion kind;
    QString text;
  };

  QStringList commandMessages;
  QList<Question> questions;
  std::deque<bool> answers;  // empty: Yes
  QStringList log;
  bool shown = false;
  QMap<telefilo::ProgressText, QString> texts;
  QMap<telefilo::ProgressBar, qint64> maxima;
  QMap<telefilo::ProgressBar, qint64> positions;
  qint64 batchTotal = -1;
  std::vector<qint64> sended;
  int disconnects = 0;
  std::vector<int> deleted;
  QList<QList<telefilo::RemoteRow>> refreshes;

 private:
  RecordingUser& base_;
};

// A connected phone, a recorder and a local folder for the transfers.
class TransferFixture : public PhoneFixture {
 protected:
  void SetUp() override {
    PhoneFixture::SetUp();
    ASSERT_TRUE(local.isValid());
    Connect();
  }

  static telefilo::TransferRow Row(const QString& name, const QString& size = QString(),
                                   int image = 0) {
    return {name, size, image};
  }

  QByteArray ReadLocal(const QString& name) const {
    QFile file(local.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  QByteArray ReadPhone(const QString& relative) const {
    QFile file(root.filePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  void WriteLocal(const QString& name, const QByteArray& content) {
    QFile file(local.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  // Every entry of the local folder, hidden ones included.
  QStringList LocalEntries() const {
    return QDir(local.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDir::Name);
  }

  static QByteArray Pattern(int size, int seed = 1) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 7) & 0xFF);
    return bytes;
  }

  QString Messages() const { return user.messages.join(QStringLiteral(" | ")); }

  QTemporaryDir local;
  TransferRecorder recorder{user};
};
