// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace telefilo::sim {

// The phone's end of a pseudo-terminal. The client opens SlavePath() as if it
// were the phone's modem port; the phone reads and writes MasterFd().
//
// The phone also keeps a slave descriptor of its own open for its whole life,
// so the master never reports a hang-up when the client closes and reopens the
// port, and so the raw line settings stay in place between openings.
class PseudoTerminal {
 public:
  // Opens the pair and sets the line raw (no echo, no line editing, no CR/LF
  // translation). The master is non-blocking. Throws std::system_error.
  PseudoTerminal();
  // A connected socket pair in place of the terminal, as a Bluetooth RFCOMM
  // channel gives: the phone keeps one end, TakeClientSocket() hands out the
  // other. There is no slave path.
  struct SocketPair {};
  explicit PseudoTerminal(SocketPair);
  ~PseudoTerminal();

  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int MasterFd() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }
  bool IsOpen() const { return master_ >= 0; }

  // Whether bytes the phone wrote are still waiting for the client to read.
  // Also pushes bytes still on their way through the kernel into the client's
  // queue first, so a false answer means the client has taken everything.
  bool ClientHasUnread() const;

  // The client's end of a socket pair, once; -1 afterwards and for a
  // pseudo-terminal. The caller owns it.
  int TakeClientSocket();

  // Pulls the cable: closes the master and the phone's own slave descriptor,
  // so the client's descriptor reports a hang-up. Idempotent.
  void HangUp();

 private:
  int master_ = -1;
  int heldSlave_ = -1;
  int clientSocket_ = -1;  // a socket pair's end not yet taken
  std::string slavePath_;
};

}  // namespace telefilo::sim
