// SPDX-License-Identifier: GPL-3.0-or-later
// telefilo-demo as a program on the offscreen platform: every way out
// (a signal at any moment, a start-up error) leaves no temporary folder
// behind and says what happened.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// A run of telefilo-demo whose temporary folder is a fresh one of the test's.
class DemoRun {
 public:
  explicit DemoRun(const QString& tmpdir) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("TMPDIR", tmpdir);
    // Keeps Qt's runtime folder out of the folder under test.
    environment.insert("XDG_RUNTIME_DIR", runtime_.path());
    process_.setProcessEnvironment(environment);
  }

  void Start() {
    process_.start(QString::fromLatin1(DEMO_PATH), {});
    ASSERT_TRUE(process_.waitForStarted(10000));
  }

  // Waits until the demo has printed its folders (the window comes next).
  bool WaitForFolders() {
    const QDeadlineTimer bound(std::chrono::seconds(20));
    while (!output_.contains("Files to upload") && !bound.hasExpired()) {
      if (!process_.waitForReadyRead(100) && process_.state() == QProcess::NotRunning) break;
      output_ += process_.readAllStandardOutput();
    }
    return output_.contains("Files to upload");
  }

  void Signal(int number) { ::kill(static_cast<pid_t>(process_.processId()), number); }

  bool Finish() { return process_.waitForFinished(20000); }

  QProcess& Process() { return process_; }

 private:
  QTemporaryDir runtime_;
  QProcess process_;
  QByteArray output_;
};

QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct SignalCase {
  int number;
  bool waitForWindow;  // false: at once, while the demo is still setting up
};

TEST(DemoProcessTest, SignalsRemoveTheFolderAtAnyMoment) {
  const SignalCase cases[] = {
      {SIGTERM, false}, {SIGINT, false}, {SIGTERM, true}, {SIGINT, true}, {SIGHUP, true},
  };
  for (const SignalCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "signal " << c.number << (c.waitForWindow ? " late" : " early"));
    QTemporaryDir tmpdir;
    ASSERT_TRUE(tmpdir.isValid());
    DemoRun run(tmpdir.path());
    ASSERT_NO_FATAL_FAILURE(run.Start());
    if (c.waitForWindow) {
      ASSERT_TRUE(run.WaitForFolders());
    }
    run.Signal(c.number);
    ASSERT_TRUE(run.Finish()) << "the demo did not end on the signal";
    QProcess& process = run.Process();
    // Before its handlers are in, the signal ends the program at once;
    // there is no folder yet then.
    if (process.exitStatus() == QProcess::NormalExit) {
      EXPECT_EQ(process.exitCode(), 128 + c.number);
    } else {
      EXPECT_FALSE(c.waitForWindow);
    }
    EXPECT_EQ(Entries(tmpdir.path()), QStringList{});
  }
}

TEST(DemoProcessTest, StartUpErrorsSaySoAndLeaveNothing) {
  QTemporaryDir tmpdir;
  ASSERT_TRUE(tmpdir.isValid());
  QFile plainFile(tmpdir.filePath("a file"));
  ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
  plainFile.close();
  const struct {
    QString tmpdir;
    const char* said;
  } cases[] = {
      {tmpdir.filePath("missing"), " is not a folder: create it, or set TMPDIR"},
      {tmpdir.filePath("a file"), " is not a folder: create it, or set TMPDIR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tmpdir.toStdString());
    DemoRun run(c.tmpdir);
    ASSERT_NO_FATAL_FAILURE(run.Start());
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(run.Process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.Process().exitCode(), 1);
    const QString error = QString::fromLocal8Bit(run.Process().readAllStandardError());
    EXPECT_TRUE(error.contains("telefilo-demo: the demo phone could not be set up: "))
        << error.toStdString();
    EXPECT_TRUE(error.contains(c.said)) << error.toStdString();
    EXPECT_TRUE(run.Process().readAllStandardOutput().isEmpty());
  }
  EXPECT_EQ(Entries(tmpdir.path()), QStringList{"a file"});
}

}  // namespace
