// SPDX-License-Identifier: GPL-3.0-or-later
// Without a display, both programs say so and how to run under a virtual
// display, instead of failing in the toolkit.
#include <gtest/gtest.h>

#include <QProcess>

#include "DisplayCheck.h"

namespace {

struct DisplayCase {
  const char* platform;  // nullptr: unset
  // Each row gives the three variables as DisplayReachable sees them and the verdict expected. For
  // all three text fields, nullptr leaves the variable out, while "" sets it to an empty value;
  // the row with three empty values expects the same message as the row with none set. The missing
  // field is compared only on rows where reachable is false.
  const char* display;
  const char* wayland;
  bool reachable;
  const char* missing;
};

TEST(DisplayCheckTest, JudgesTheEnvironment) {
  const DisplayCase cases[] = {
      {nullptr, nullptr, nullptr, false, "neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {nullptr, ":0", nullptr, true, ""},
      {nullptr, nullptr, "wayland-0", true, ""},
      {"", "", "", false, "neither WAYLAND_DISPLAY nor DISPLAY is set"},
      {"xcb", nullptr, "wayland-0", false, "DISPLAY is not set"},
      {"xcb:nograb", ":1", nullptr, true, ""},
      {"wayland", ":0", nullptr, false, "WAYLAND_DISPLAY is not set"},
      {"wayland-egl;xcb", ":0", nullptr, true, ""},
      {"offscreen", nullptr, nullptr, true, ""},
      {"vnc:size=800x600", nullptr, nullptr, true, ""},
  };
  for (const DisplayCase& c : cases) {
    // The check is given an empty environment rather than the system one, so it sees only the
    // row's variables.
    QProcessEnvironment environment;
    if (c.platform) environment.insert("QT_QPA_PLATFORM", c.platform);
    if (c.display) environment.insert("DISPLAY", c.display);
    if (c.wayland) environment.insert("WAYLAND_DISPLAY", c.wayland);
    QString missing;
    // The variables are printed as NAME=value pairs, so a failing row can be told apart from the
    // others.
    SCOPED_TRACE(environment.toStringList().join(' ').toStdString());
    EXPECT_EQ(telefilo::DisplayReachable(environment, &missing), c.reachable);
    // On reachable rows the text left in missing is not looked at.
    if (!c.reachable) {
      EXPECT_EQ(missing, QString::fromLatin1(c.missing));
    }
  }
}

// The environment is inherited with only the three display variables taken out. The advice must
// name xvfb-run -a followed by the program path exactly as it was started, and standard error must
// hold no "qt.qpa" text.
TEST(DisplayCheckTest, ProgramsExplainAMissingDisplay) {
  for (const char* program : {DEMO_PATH, TELEFILO_PATH}) {
    SCOPED_TRACE(program);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
      environment.remove(name);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromLatin1(program), {});
    // An ASSERT failing here returns from the whole test, so any program later in the list is not
    // run.
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(error.contains("there is no display")) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("xvfb-run -a ") + program)) << error.toStdString();
    EXPECT_FALSE(error.contains("qt.qpa")) << error.toStdString();
    // The advice goes to standard error only; standard output must stay empty.
    EXPECT_TRUE(process.readAllStandardOutput().isEmpty());
  }
}

// Even with no display variable set, each argument must give exit code 0 and print its text to
// standard output. telefilo is given -h, and its usage must list "--sys <DIR>".
TEST(DisplayCheckTest, HelpAndVersionNeedNoDisplay) {
  const struct {
    const char* program;
    const char* argument;
    const char* printed;
  } cases[] = {
      {DEMO_PATH, "--help", "Usage:"},
      {DEMO_PATH, "--version", "telefilo-demo"},
      {TELEFILO_PATH, "-h", "--sys <DIR>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.argument);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
      environment.remove(name);
    }
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QString::fromLatin1(c.program), {QString::fromLatin1(c.argument)});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const QString output = QString::fromLocal8Bit(process.readAllStandardOutput());
    EXPECT_TRUE(output.contains(QString::fromLatin1(c.printed))) << output.toStdString();
  }
}

// DISPLAY is set, so the variable check alone is met, but it names a socket path that does not
// exist. WAYLAND_DISPLAY is removed and xcb is forced, so only that display can be used. Only
// telefilo is run here, and it must end with exit code 1 rather than crash.
TEST(DisplayCheckTest, AnUnreachableDisplayEndsWithTheSameAdvice) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove("WAYLAND_DISPLAY");
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.insert("DISPLAY", "unix:/nonexistent/display/socket:99");
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(QString::fromLatin1(TELEFILO_PATH), {});
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);  // no abort, no core
  EXPECT_EQ(process.exitCode(), 1);
  const QString error = QString::fromLocal8Bit(process.readAllStandardError());
  EXPECT_TRUE(error.contains("the display could not be opened")) << error.toStdString();
}

}  // namespace
