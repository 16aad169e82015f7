// SPDX-License-Identifier: GPL-3.0-or-later
#include "Pacing.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace telefilo {

namespace {
// The factor every pause and wait bound is multiplied by; 1.0 keeps the real lengths.
std::atomic<double> g_scale{1.0};
}

// A zero or negative scale falls back to 1.0.
void Pacing::SetScale(double scale) { g_scale = scale > 0 ? scale : 1.0; }

double Pacing::Scale() { return g_scale; }

void Pacing::SetScaleFromEnvironment() {
  const char* text = std::getenv("TELEFILO_TIME_SCALE");
  if (text == nullptr) return;
  char* end = nullptr;
  const double scale = std::strtod(text, &end);
  // Only a fully parsed number in (0, 1] is taken: "0.5x" or "2" leaves the scale unchanged.
  if (end != text && *end == '\0' && scale > 0 && scale <= 1) SetScale(scale);
}

std::chrono::milliseconds Pacing::Scaled(int ms) {
  if (ms <= 0) return std::chrono::milliseconds(0);
  // Rounded up so that a short wait stays non-zero: 1 ms at scale 0.01 gives ceil(0.01) = 1 ms.
  const double scaled = std::ceil(ms * g_scale.load());
  return std::chrono::milliseconds(static_cast<long long>(scaled));
}

void Pacing::Pause(int ms) {
  const auto length = Scaled(ms);
  if (length.count() > 0) std::this_thread::sleep_for(length);
}

}  // namespace telefilo
