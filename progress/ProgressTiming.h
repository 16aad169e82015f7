// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>

// The three figures the progress window computes on each timer tick.
namespace telefilo::timing {

// "-" stands for a figure that could not be computed.
inline const QString kNoFigure = QStringLiteral("-");

struct AverageSpeed {
  QString text;       // e.g. "2.47 kB/s", or "-"
  float value = 0.0f; // kilobytes (1000 bytes) per second; 0 when "-"
};

// bytes moved over whole elapsed seconds; "-" when no whole second has passed.
// Byte counts are 64-bit: a batch may pass 4 GiB.
AverageSpeed SpeedOf(qint64 bytes, int64_t seconds);

// Time left for the rest of the batch at `speed`, e.g. "1 min 15 sec";
// "-" when it does not fit the figures. Needs a non-zero speed.
QString EstimateOf(qint64 batchTotalBytes, qint64 bytesSinceShow, float speed);

// Elapsed time, e.g. "2 min 5 sec". elapsedMs is taken as an absolute value.
QString ElapsedOf(int64_t elapsedMs);

}  // namespace telefilo::timing
