// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace telefilo::sim {

// One misbehaviour of the phone, for tests that show how the client copes.
//
// A fault matches an OBEX request by its opcode (byte 0) and, optionally, by
// its Name. A GET-continue packet (83 00 03) or a PUT continuation packet has
// no Name of its own: it matches by the Name of the GET or PUT in progress
// ("" for a folder listing). `skip` lets that many matching requests pass
// before the fault acts. Faults are tried in the order they were added; the
// first that matches acts, and a `once` fault is then consumed.
//
// Code, NoAnswer and Raw stand in for the phone's handling: the request has
// no effect on the phone (a Code that is not a success or continue code also
// ends any GET or PUT in progress). CutShort, Prefix and HangUp change the
// bytes of the phone's real answer: the request takes effect.
struct Fault {
  enum class Kind {
    Code,      // answer just `code` 00 03
    NoAnswer,  // answer nothing
    CutShort,  // send only the first `count` bytes of the answer
    Prefix,    // send `bytes` (codes the client does not know) before the answer
    Raw,       // send exactly `bytes` instead of the answer
    HangUp,    // send the first `count` bytes of the answer, then close the line
    Late,      // send the real answer only after `delay`
    Chatter,   // send the real answer, then noise without end (SetNoise(false) stops it)
  };

  Kind kind = Kind::Code;
  std::optional<uint8_t> opcode;    // nothing: any opcode
  std::optional<std::string> name;  // UTF-8; nothing: any name or none
  std::size_t skip = 0;
  uint8_t code = 0xC0;
  std::vector<uint8_t> bytes;
  std::size_t count = 0;
  bool once = true;
  std::chrono::milliseconds delay{0};

  static Fault AnswerCode(uint8_t code);
  static Fault NoAnswer();
  static Fault CutShort(std::size_t count);
  static Fault Prefix(std::vector<uint8_t> bytes);
  static Fault Raw(std::vector<uint8_t> bytes);
  static Fault HangUp(std::size_t afterBytes);
  static Fault Late(std::chrono::milliseconds delay);
  static Fault Chatter();

  // Chained refinements: Fault::Raw({0xD0, 0, 3}).On(0x83).Named("a.jpg").
  Fault& On(uint8_t requestOpcode);
  Fault& Named(std::string utf8Name);
  Fault& Named(const char* utf8Name) { return Named(std::string(utf8Name)); }
  Fault& Named(const QString& name);
  Fault& Skipping(std::size_t requests);
  Fault& Always();
};

}  // namespace telefilo::sim
