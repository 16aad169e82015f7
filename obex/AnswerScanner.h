// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "Framing.h"

namespace telefilo {

// Follows the answers in the bytes a phone sends after an ABORT, by their
// heads and length fields, to tell whether one of them ended a request: a
// continue answer is what the old request still had on its way, never the
// ABORT's answer. Bytes that start no answer are passed over.
class AnswerScanner {
 public:
  void Feed(const uint8_t* bytes, std::size_t count) {
    std::size_t i = 0;
    while (i < count) {
      if (skip_ > 0) {
        const std::size_t step = std::min(skip_, count - i);
        skip_ -= step;
        i += step;
        continue;
      }
      const uint8_t byte = bytes[i++];
      if (have_ == 0 && !StartsAnswer(byte)) continue;
      head_[have_++] = byte;
      if (have_ < 3) continue;
      have_ = 0;
      skip_ = std::max<std::size_t>(3, ReadU16(head_ + 1)) - 3;
      ++answers_;
      lastFinal_ = !IsContinue(head_[0]);
      if (lastFinal_) sawFinal_ = true;
    }
  }

  // The next `count` bytes are the rest of an answer already under way.
  void Skip(std::size_t count) { skip_ += count; }

  // An answer that ends a request has come (its head at least).
  bool SawFinal() const { return sawFinal_; }
  // Answer heads seen so far, and whether the last one ended a request.
  int Answers() const { return answers_; }
  bool LastWasFinal() const { return lastFinal_; }

 private:
  static bool IsContinue(uint8_t code) {
    return code == kRespContinue || code == kRespContinueNotFinal ||
           code == kRespSuccessNotFinal;
  }
  // Continue answers, and every code with the final bit from Success on.
  static bool StartsAnswer(uint8_t code) { return IsContinue(code) || code >= kRespSuccess; }

  uint8_t head_[3] = {0, 0, 0};
  std::size_t have_ = 0;
  std::size_t skip_ = 0;
  bool sawFinal_ = false;
  bool lastFinal_ = false;
  int answers_ = 0;
};

}  // namespace telefilo
