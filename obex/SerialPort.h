// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <stdexcept>

#include "AbortFlag.h"

namespace telefilo {

// A failure of the serial port; the text names the device, the failing step
// and the system's reason, with a hint where one helps.
class PortError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The phone's modem port on a POSIX tty: raw 8N1 at 9600 baud, no flow
// control, DTR and RTS not raised, opened exclusively. Reads never wait;
// writes wait for the device at most 10 s. The Wait* calls are the link's
// event waits: they return as soon as the event happens, within their bound.
class SerialPort {
 public:
  SerialPort() = default;
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // The port's identity: the device path. Refused while the port is open.
  void SetPortNum(const QString& device);
  QString PortNum() const { return device_; }

  void PortOpen();
  void PortClose();
  bool IsOpen() const { return fd_ >= 0; }

  // Hands `count` bytes to the device and waits until it took them, at most
  // 10000 ms. Returns the count, or 0 when the time passed or the port is closed.
  int32_t PortWrite(const uint8_t* data, int32_t count);
  bool PortWriteText(const QByteArray& text);

  // Takes at most `count` bytes of those already received; never waits.
  int32_t PortRead(uint8_t* dest, int32_t count);
  // Replaces `text` with every byte received so far, one character per byte.
  void PortReadText(QString& text);
  bool PortReadByte(uint8_t& byte);

  int32_t PortReceivedCount();
  int32_t PortPendingCount();

  // Waits until at least `count` bytes are waiting or `bound` passes.
  // Returns whether they are there. An `interruptible` wait also ends when
  // the interrupt flag is raised; the rest of an answer already under way is
  // waited for all the same, so the link stays in step with the phone.
  bool WaitForReceived(int32_t count, std::chrono::milliseconds bound, bool interruptible = true);
  // Waits until the output has gone out or `bound` passes.
  bool WaitForDrain(std::chrono::milliseconds bound);

  // Drops every received byte not yet taken, also those still in the driver,
  // so that the next answer read is the one to the next request.
  void DiscardReceived();
  // The received bytes not yet taken, left in place.
  QByteArray PeekReceived();

  // Takes over an open descriptor of a stream socket in place of a device,
  // without the tty settings: a phone's Bluetooth RFCOMM channel, or an
  // in-memory phone. Reads, waits and the hang-up are those of a tty. The
  // port owns the descriptor from here on; its identity stays PortNum().
  void AdoptDescriptor(int fd);
  // Whether the open port is an adopted socket rather than a device.
  bool Adopted() const { return fd_ >= 0 && adopted_; }

  // While *flag is non-zero the waits end at once (an interrupt signal of the
  // command-line tool). Null: no such flag.
  static void SetInterruptFlag(const volatile std::sig_atomic_t* flag);
  static bool Interrupted();

  // The user's Cancel: while it is raised the interruptible waits end at
  // once, and raising it wakes one that sleeps. Null: none.
  void SetAbortFlag(const AbortFlag* flag) { abort_ = flag; }
  // An interrupt signal or the Cancel asks the link to stop.
  bool StopAsked() const { return Interrupted() || (abort_ && *abort_); }

 private:
  // Moves what the driver holds into rx_, so that a wait for more bytes than
  // are already there can sleep in poll(). Raises PortError on a device error.
  void Pump();
  [[noreturn]] void Fail(const char* step, int error) const;
  // The far side went away: the port closes itself (descriptor and lock
  // released, so the device can be opened again) and raises PortError.
  [[noreturn]] void Gone();
  qsizetype Waiting() const { return rx_.size() - rxStart_; }
  void Take(qsizetype count);

  int fd_ = -1;
  QString device_;
  QByteArray rx_;  // received bytes; those from rxStart_ on are not yet taken
  qsizetype rxStart_ = 0;
  bool hungUp_ = false;   // the far side went away; raised once rx_ is empty
  bool adopted_ = false;  // a socket, not a device: no output queue to drain
  const AbortFlag* abort_ = nullptr;
};

}  // namespace telefilo
