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

// Records what a transfer tells the user and answers its questions. Link
// messages and message runs go to the fixture's RecordingUser, so the
// engine's messages and the transfer's own land in one list, in order. The
// batch's events are written to `log` as short lines.
class TransferRecorder : public telefilo::TransferUser {
 public:
  explicit TransferRecorder(RecordingUser& base) : base_(base) {}

  void ShowLinkMessage(const QString& text) override { base_.ShowLinkMessage(text); }
  void ProcessMessages() override { base_.ProcessMessages(); }

  void ShowCommandMessage(const QString& text) override { commandMessages.append(text); }
  bool AskQuestion(telefilo::TransferQuestion question, const QString& text) override {
    questions.append({question, text});
    if (answers.empty()) return true;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
  }

  telefilo::ReplaceAnswer AskReplace(const QString& name, bool onPhone,
                                     const QString& text) override {
    replaceQuestions.append({name, onPhone, text});
    if (replaceAnswers.empty()) return telefilo::ReplaceAnswer::Replace;
    const telefilo::ReplaceAnswer answer = replaceAnswers.front();
    replaceAnswers.pop_front();
    return answer;
  }

  void BatchStarted(const QString& operation, int files, qint64 bytes) override {
    shown = true;
    log.append(QStringLiteral("batch %1 files=%2 bytes=%3")
                   .arg(operation, QString::number(files), QString::number(bytes)));
    if (onBatchStarted) onBatchStarted();
  }
  void BatchCounted(int files, qint64 bytes) override {
    log.append(QStringLiteral("counted files=%1 bytes=%2")
                   .arg(QString::number(files), QString::number(bytes)));
  }
  void FileStarted(const QString& name, const QString& sizeText, qint64 size) override {
    fileDone = 0;
    log.append(QStringLiteral("file %1 %2 %3").arg(name, sizeText, QString::number(size)));
  }
  void FileProgress(qint64 done, qint64 batch, qint64 line) override {
    movedBytes += done - fileDone;
    fileDone = done;
    if (line > 0) lineBytes.push_back(line);
    log.append(QStringLiteral("progress %1/%2 +%3")
                   .arg(QString::number(done), QString::number(batch), QString::number(line)));
  }
  void FileFinished(telefilo::FileOutcome outcome, qint64 batch) override {
    batchDone = batch;
    const char* const names[] = {"done", "skipped", "failed"};
    log.append(QStringLiteral("finished %1 %2")
                   .arg(QLatin1String(names[static_cast<int>(outcome)]), QString::number(batch)));
  }
  void BatchFinished(const telefilo::TransferOutcome&) override {
    shown = false;
    log.append(QStringLiteral("end"));
  }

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
  struct ReplaceQuestion {
    QString name;
    bool onPhone;
    QString text;
  };
  QList<ReplaceQuestion> replaceQuestions;
  std::deque<telefilo::ReplaceAnswer> replaceAnswers;  // empty: Replace
  std::function<void()> onBatchStarted;  // acts as a click would, once the batch has begun
  QStringList log;
  bool shown = false;             // between the batch's start and its end
  std::vector<qint64> lineBytes;  // each progress report's bytes on the line, 0s left out
  qint64 fileDone = 0;            // of the current file
  qint64 movedBytes = 0;          // file bytes reported over the whole run
  qint64 batchDone = -1;          // behind the batch at the last finished file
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
