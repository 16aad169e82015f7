// SPDX-License-Identifier: GPL-3.0-or-later
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <QTemporaryFile>
#include <chrono>
#include <optional>

#include "Pacing.h"
#include "RawPty.h"
#include "SerialPort.h"

using namespace telefilo;
using namespace std::chrono_literals;

namespace {

// Each test starts with the port already open on the pseudo-terminal at pty.path(); the tests play
// the far side through pty's Send, Receive and HangUp.
class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty path means no pseudo-terminal was made; the fatal assertion stops SetUp before the
    // port is given an empty name.
    ASSERT_FALSE(pty.path().empty());
    port.SetPortNum(QString::fromStdString(pty.path()));
    port.PortOpen();
  }
  // Members are destroyed in reverse order, so port closes before pty is torn down.
  RawPty pty;
  SerialPort port;
};

// Returns the PortError text of a failed open, or "no error" when the open succeeds, in which case
// the port stays open.
std::string ErrorOf(SerialPort& port) {
  try {
    port.PortOpen();
  } catch (const PortError& e) {
    return e.what();
  }
  return "no error";
}

}  // namespace

TEST_F(SerialPortTest, AppliesRawNineSixHundredWithoutFlowControl) {
  termios t{};
  // On a pseudo-terminal the master reports the slave's settings.
  ASSERT_EQ(::tcgetattr(pty.master(), &t), 0);
  EXPECT_EQ(::cfgetispeed(&t), B9600);
  EXPECT_EQ(::cfgetospeed(&t), B9600);
  // CSIZE masks the character-size bits, which must equal CS8 exactly.
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
  // With no CR/LF translation and no stripping of the eighth bit, binary packet bytes such as 0x0D
  // or 0xE9 pass through unchanged.
  EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | ISTRIP));
  EXPECT_FALSE(t.c_oflag & OPOST);
  EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
}

// Each read must return at once on an empty buffer; the 200 ms bound catches any call that blocks.
TEST_F(SerialPortTest, ReadsNeverWaitWhenNothingArrived) {
  const auto start = std::chrono::steady_clock::now();
  uint8_t byte = 0;
  uint8_t buffer[16];
  QString text = QStringLiteral("old");
  EXPECT_EQ(port.PortReceivedCount(), 0);
  EXPECT_EQ(port.PortRead(buffer, sizeof buffer), 0);
  EXPECT_FALSE(port.PortReadByte(byte));
  port.PortReadText(text);
  EXPECT_TRUE(text.isEmpty());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 200ms);
}

// fromLatin1 maps each byte to one character, so the six bytes, 0xE9 included, become six
// characters that replace the old text.
TEST_F(SerialPortTest, ReadTextTakesEveryWaitingByteAndReplacesItsVariable) {
  pty.Send("OK\r\n\x01\xE9");
  ASSERT_TRUE(port.WaitForReceived(6, 1s));
  QString text = QStringLiteral("left from before");
  port.PortReadText(text);
  EXPECT_EQ(text, QString::fromLatin1("OK\r\n\x01\xE9"));
  EXPECT_EQ(port.PortReceivedCount(), 0);
}

// Six bytes wait; a read of four takes "abcd" and leaves two, and the next single-byte read yields
// 'e'.
TEST_F(SerialPortTest, ReadTakesAtMostTheCountAndKeepsTheRest) {
  pty.Send("abcdef");
  ASSERT_TRUE(port.WaitForReceived(6, 1s));
  uint8_t buffer[4] = {};
  EXPECT_EQ(port.PortRead(buffer, 4), 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 4), "abcd");
  EXPECT_EQ(port.PortReceivedCount(), 2);
  uint8_t byte = 0;
  EXPECT_TRUE(port.PortReadByte(byte));
  EXPECT_EQ(byte, 'e');
}

TEST_F(SerialPortTest, WriteReachesTheFarSide) {
  const uint8_t bytes[] = {0x80, 0x00, 0x1A, 0x0D, 0x0A};
  // Five raw bytes plus the four of "AT\r\n" give the nine the far side must receive, in order.
  EXPECT_EQ(port.PortWrite(bytes, sizeof bytes), 5);
  EXPECT_TRUE(port.PortWriteText("AT\r\n"));
  EXPECT_TRUE(port.WaitForDrain(1s));
  // The length argument is needed because the expected bytes contain 0x00, where a plain literal
  // would stop.
  EXPECT_EQ(pty.Receive(9), std::string("\x80\x00\x1A\r\nAT\r\n", 9));
}

// Two bytes fall short of three, so both short waits run out; the third byte makes the long wait
// end well before its 5 s bound.
TEST_F(SerialPortTest, WaitForReceivedEndsAtTheEventAndWithinItsBound) {
  EXPECT_FALSE(port.WaitForReceived(3, 30ms));
  pty.Send("ab");
  EXPECT_FALSE(port.WaitForReceived(3, 30ms));
  pty.Send("c");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(port.WaitForReceived(3, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
}

// Closing an already closed port does nothing, and a closed port reports empty buffers and writes
// zero bytes.
TEST_F(SerialPortTest, CloseTwiceIsHarmlessAndClosedPortReadsNothing) {
  port.PortClose();
  port.PortClose();
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.PortReceivedCount(), 0);
  EXPECT_EQ(port.PortPendingCount(), 0);
  const uint8_t byte = 1;
  EXPECT_EQ(port.PortWrite(&byte, 1), 0);
}

// The name can change only while the port is closed; nothing is opened, so the path need not
// exist.
TEST_F(SerialPortTest, PortNumIsRefusedWhileOpen) {
  EXPECT_THROW(port.SetPortNum(QStringLiteral("/dev/ttyACM9")), PortError);
  port.PortClose();
  EXPECT_NO_THROW(port.SetPortNum(QStringLiteral("/dev/ttyACM9")));
}

TEST_F(SerialPortTest, SecondOpenIsRefusedAsBusy) {
  SerialPort other;
  other.SetPortNum(QString::fromStdString(pty.path()));
  // ErrorOf is called a second time only to print the text when the check fails.
  EXPECT_NE(ErrorOf(other).find("busy"), std::string::npos) << ErrorOf(other);
  EXPECT_THROW(port.PortOpen(), PortError);  // already open
}

// After the hang-up, buffered bytes are still read; the next wait must throw a PortError naming
// the loss within 2 s, not sit out its 10 s bound.
TEST_F(SerialPortTest, FarSideGoingAwayRaisesAClearErrorWithoutHanging) {
  pty.Send("xy");
  ASSERT_TRUE(port.WaitForReceived(2, 1s));
  pty.HangUp();
  // What arrived before the hang-up is still delivered.
  uint8_t buffer[2];
  EXPECT_EQ(port.PortRead(buffer, 2), 2);
  const auto start = std::chrono::steady_clock::now();
  try {
    port.WaitForReceived(3, 10s);
    FAIL() << "no error";
  } catch (const PortError& e) {
    EXPECT_NE(std::string(e.what()).find("port"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("is gone"), std::string::npos) << e.what();
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  // The port closed itself, releasing the device for a later open.
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.PortReceivedCount(), 0);
}

TEST(SerialPortOpen, NamesWhatIsWrongWithTheDevice) {
  QTemporaryFile plain;
  ASSERT_TRUE(plain.open());
  struct Case {
    QString device;
    const char* expected;
  } cases[] = {
      {QStringLiteral("/dev/telefilo-no-such-port"), "does not exist"},
      {plain.fileName(), "not a serial port"},
      {QString(), "No port has been chosen"},
  };
  // Every case must name the fault and leave the port closed; only a non-empty device name can
  // appear in the text.
  for (const Case& c : cases) {
    SerialPort port;
    port.SetPortNum(c.device);
    const std::string error = ErrorOf(port);
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    if (!c.device.isEmpty()) {
      EXPECT_NE(error.find(c.device.toStdString()), std::string::npos);
    }
    EXPECT_FALSE(port.IsOpen());
  }
}

// What opening `device` says to an unprivileged user: root opens anything,
// so a root test opens it in a child that has become nobody.
std::string ErrorOfUnprivilegedOpen(const QString& device) {
  // The pipe carries the child's error text back to the parent.
  int out[2];
  if (::pipe(out) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    std::string error = "no error";
    // Groups are dropped first, then the group id, then the user id: once the user id changes, the
    // process can no longer change its groups.
    if (::geteuid() != 0 ||
        (::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0)) {
      SerialPort port;
      port.SetPortNum(device);
      error = ErrorOf(port);
    } else {
      error = "could not become nobody";
    }
    // _exit leaves the forked copy without running the test framework's exit handlers; the parent
    // never examines the status.
    const ssize_t written = ::write(out[1], error.data(), error.size());
    ::_exit(written == static_cast<ssize_t>(error.size()) ? 0 : 1);
  }
  ::close(out[1]);
  // The parent closed its write end above, so the read loop sees end-of-file once the child exits.
  std::string error;
  char buffer[512];
  for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) error.append(buffer, got);
  ::close(out[0]);
  ::waitpid(child, nullptr, 0);
  return error;
}

TEST(SerialPortOpen, PermissionAdviceNamesThePortsOwnGroup) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The directory is opened to other users so the child, once it has dropped root, can reach the
  // files inside.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
  const bool root = ::geteuid() == 0;
  // getgrnam answers in one static buffer: each gid is copied at once.
  const auto gidOf = [](const char* name) -> std::optional<gid_t> {
    const group* g = ::getgrnam(name);
    return g ? std::optional<gid_t>(g->gr_gid) : std::nullopt;
  };
  struct Case {
    gid_t gid;
    bool joinable;
  };
  std::vector<Case> cases;
  if (root) {
    // As root, the dialout group (gid 20 when that name is absent) counts as joinable; group 0 and
    // tty do not.
    cases = {{gidOf("dialout").value_or(20), true}, {0, false}};
    if (const auto tty = gidOf("tty")) cases.push_back({*tty, false});
  } else {
    // Without root, the file keeps the user's own effective group.
    cases = {{::getegid(), true}};  // only root can give a file another group
  }
  for (const Case& c : cases) {
    const QString device = dir.filePath(QStringLiteral("ttyGroup%1").arg(c.gid));
    QFile file(device);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QByteArray path = QFile::encodeName(device);
    if (root) {
      ASSERT_EQ(::chown(path.constData(), 0, c.gid), 0);
    }
    // Mode 0 lets no one but root open the file, so the child's open is denied.
    ASSERT_EQ(::chmod(path.constData(), 0), 0);
    const group* owner = ::getgrgid(c.gid);
    // A group with no entry is named by its number.
    const std::string name = owner ? owner->gr_name : std::to_string(c.gid);
    SCOPED_TRACE(name);

    const std::string error = ErrorOfUnprivilegedOpen(device);
    EXPECT_NE(error.find("permission denied"), std::string::npos) << error;
    EXPECT_NE(error.find(device.toStdString()), std::string::npos) << error;
    EXPECT_NE(error.find("group \"" + name + "\""), std::string::npos) << error;
    if (c.joinable) {
      EXPECT_NE(error.find("sudo usermod -aG " + name + " $USER"), std::string::npos) << error;
    } else {
      EXPECT_EQ(error.find("usermod"), std::string::npos) << error;
      EXPECT_NE(error.find("use the phone's own port instead"), std::string::npos) << error;
    }
  }
}

TEST(SerialPortWrite, GivesUpWithinItsBoundWhenTheDeviceTakesNothing) {
  RawPty pty;
  SerialPort port;
  port.SetPortNum(QString::fromStdString(pty.path()));
  port.PortOpen();
  // The existing scale comment gives 10 s becoming 50 ms; the write's give-up bound shrinks by the
  // same factor.
  Pacing::SetScale(0.005);  // the 10 s bound becomes 50 ms
  // Nobody reads the master: the pseudo-terminal's buffers fill up.
  std::vector<uint8_t> block(4096, 0x55);
  int32_t last = -1;
  const auto start = std::chrono::steady_clock::now();
  // At most 64 blocks of 4096 bytes, 262144 in all, are tried; the loop stops at the first write
  // that takes nothing.
  for (int i = 0; i < 64 && last != 0; ++i) {
    last = port.PortWrite(block.data(), static_cast<int32_t>(block.size()));
  }
  // The scale is restored so later tests run with full bounds.
  Pacing::SetScale(1.0);
  EXPECT_EQ(last, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}
