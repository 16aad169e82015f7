// SPDX-License-Identifier: GPL-3.0-or-later
#include "ProgressTiming.h"

#include <QLocale>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace telefilo::timing {

AverageSpeed SpeedOf(qint64 bytes, int64_t seconds) {
  if (seconds == 0) return {kNoFigure, 0.0f};
  const float speed = static_cast<float>(static_cast<double>(bytes) / seconds / 1000.0);
  // Plain digits and no group separators; only the decimal point follows the
  // user's locale.
  QString text = QString::number(static_cast<double>(speed), 'f', 2);
  text.replace(QLatin1Char('.'), QLocale().decimalPoint());
  return {text + QStringLiteral(" kB/s"), speed};
}

QString EstimateOf(qint64 batchTotalBytes, qint64 bytesSinceShow, float speed) {
  if (speed == 0.0f || !std::isfinite(speed)) return kNoFigure;
  // A remainder past 64 bits is an arithmetic fault like any other.
  qint64 remaining = 0;
  if (__builtin_sub_overflow(batchTotalBytes, bytesSinceShow, &remaining)) return kNoFigure;
  const float minutes = static_cast<float>(remaining / (static_cast<double>(speed) * 1000.0 * 60.0));
  if (!std::isfinite(minutes)) return kNoFigure;

  const double whole = std::floor(static_cast<double>(minutes));
  if (whole < std::numeric_limits<int32_t>::min() || whole > std::numeric_limits<int32_t>::max())
    return kNoFigure;

  // The second figure scales the fraction by 59, so it never reaches 60; the
  // fraction keeps the sign of the minutes.
  const double fraction = minutes - std::trunc(static_cast<double>(minutes));
  const long seconds = std::lround(fraction * 59.0);
  const QString secondText = (seconds < 0 ? QStringLiteral("-") : QString()) +
                             QStringLiteral("%1").arg(std::labs(seconds), 2, 10, QLatin1Char('0'));

  return QString::number(static_cast<int32_t>(whole)) + QStringLiteral(" min ") + secondText +
         QStringLiteral(" sec");
}

QString ElapsedOf(int64_t elapsedMs) {
  const int64_t ms = elapsedMs < 0 ? -elapsedMs : elapsedMs;
  const int64_t minutes = ms / 60000;
  const int64_t seconds = (ms / 1000) % 60;
  return QString::number(minutes) + QStringLiteral(" min ") + QString::number(seconds) +
         QStringLiteral(" sec");
}

}  // namespace telefilo::timing
