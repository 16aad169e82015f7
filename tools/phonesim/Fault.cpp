// SPDX-License-Identifier: GPL-3.0-or-later
#include "Fault.h"

namespace telefilo::sim {

// Each factory starts from a default Fault that matches any opcode and any name, skips nothing and
// acts once, then sets only the kind and the one field that kind reads.
Fault Fault::AnswerCode(uint8_t code) {
  Fault fault;
  fault.kind = Kind::Code;
  fault.code = code;
  return fault;
}

Fault Fault::NoAnswer() {
  Fault fault;
  fault.kind = Kind::NoAnswer;
  return fault;
}

Fault Fault::CutShort(std::size_t count) {
  Fault fault;
  fault.kind = Kind::CutShort;
  fault.count = count;
  return fault;
}

Fault Fault::Prefix(std::vector<uint8_t> bytes) {
  Fault fault;
  fault.kind = Kind::Prefix;
  fault.bytes = std::move(bytes);
  return fault;
}

Fault Fault::Raw(std::vector<uint8_t> bytes) {
  Fault fault;
  fault.kind = Kind::Raw;
  fault.bytes = std::move(bytes);
  return fault;
}

// The byte count goes into the same `count` field that CutShort uses, so the server's answer is
// cut the same way before the line is closed.
Fault Fault::HangUp(std::size_t afterBytes) {
  Fault fault;
  fault.kind = Kind::HangUp;
  fault.count = afterBytes;
  return fault;
}

Fault Fault::Chatter() {
  Fault fault;
  fault.kind = Kind::Chatter;
  return fault;
}

Fault Fault::Late(std::chrono::milliseconds delay) {
  Fault fault;
  fault.kind = Kind::Late;
  fault.delay = delay;
  return fault;
}

// Each refinement returns *this, so calls chain on the temporary a factory returns.
Fault& Fault::On(uint8_t requestOpcode) {
  opcode = requestOpcode;
  return *this;
}

Fault& Fault::Named(std::string utf8Name) {
  name = std::move(utf8Name);
  return *this;
}

// toStdString gives UTF-8, the encoding the matcher compares names in.
Fault& Fault::Named(const QString& qname) { return Named(qname.toStdString()); }

Fault& Fault::Skipping(std::size_t requests) {
  skip = requests;
  return *this;
}

// Once skip has counted down to zero, a fault that is not `once` acts on every matching request
// from then on.
Fault& Fault::Always() {
  once = false;
  return *this;
}

}  // namespace telefilo::sim
