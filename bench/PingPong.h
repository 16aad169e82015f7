// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

namespace telefilo::bench {

// The limit of a pseudo-terminal pair: a request of `requestBytes` answered by
// `answerBytes` from the far side, again and again, no OBEX and no program
// code in between. Returns megabytes (10^6 bytes) of the larger of the two per
// second, over `totalBytes` of it.
double PingPongMBps(std::size_t requestBytes, std::size_t answerBytes, std::size_t totalBytes);

}  // namespace telefilo::bench
