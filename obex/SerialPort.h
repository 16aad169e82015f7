#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <stdexcept>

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
  // Returns whether they are there.
  bool WaitForReceived(int32_t count, std::chrono::milliseconds bound);
  // Waits until the output has gone out or `bound` passes.
  bool WaitForDrain(std::chrono::milliseconds bound);

 private:
  // Moves what the driver holds into rx_, so that a wait for more bytes than
  // are already there can sleep in poll(). Raises PortError on a device error.
  void Pump();
  [[noreturn]] void Fail(const char* step, int error) const;
  [[noreturn]] void Gone() const;

  int fd_ = -1;
  QString device_;
  QByteArray rx_;        // received bytes not yet taken
  bool hungUp_ = false;  // the far side went away; raised once rx_ is empty
};

}  // namespace telefilo
