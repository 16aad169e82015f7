// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

namespace telefilo {

// Every pause and every wait bound of the program goes through here. The
// program runs at scale 1; tests shrink the scale so the phone's multi-second
// pacing passes in milliseconds while the lengths in the code stay the real ones.
class Pacing {
 public:
  static void SetScale(double scale);
  static double Scale();

  // Takes the scale from TELEFILO_TIME_SCALE when it holds a number between
  // 0 and 1, so tests can run the programs themselves with short pacing.
  // Without it everything keeps its real length.
  static void SetScaleFromEnvironment();

  // The real length of a pause or bound of `ms` described milliseconds.
  static std::chrono::milliseconds Scaled(int ms);

  // A plain sleep of the calling thread for `ms` described milliseconds.
  static void Pause(int ms);
};

}  // namespace telefilo
