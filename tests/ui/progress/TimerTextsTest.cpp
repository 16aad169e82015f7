// SPDX-License-Identifier: GPL-3.0-or-later
// What one timer tick writes for given elapsed times and byte counts.
#include <QLabel>
#include <QLocale>

#include "FormFixture.h"

namespace {

struct TickCase {
  const char* name;
  QLocale::Language language;
  qint64 batchTotalBytes;
  qint64 bytesSinceShow;
  qint64 elapsedMs;
  const char* estimateBefore;  // StaticText7 before the tick
  const char* speed;
  const char* estimate;
  const char* elapsed;
};

const TickCase kCases[] = {
    // 250 000 of 1 000 000 bytes after 25 s: 10 kB/s, m = 1.25, 0.25 * 59 = 14.75.
    {"QuarterOfAMillionIn25s", QLocale::English, 1000000, 250000, 25000, "-",
     "10.00 kB/s", "1 min 15 sec", "0 min 25 sec"},
    // No whole second yet: no speed, and the estimate stays as it was.
    {"UnderOneSecond", QLocale::English, 1000, 500, 999, "-", "-", "-", "0 min 0 sec"},
    {"UnderOneSecondNoBytes", QLocale::English, 1000, 0, 0, "-", "-", "-", "0 min 0 sec"},
    // A zero speed keeps the previous estimate.
    {"NoBytesYet", QLocale::English, 1000000, 0, 3000, "3 min 07 sec",
     "0.00 kB/s", "3 min 07 sec", "0 min 3 sec"},
    // 1 kB/s; m = 67119 / 60000 = 1.11865, 0.11865 * 59 = 7.0.
    {"Elapsed125s", QLocale::English, 192119, 125000, 125000, "-",
     "1.00 kB/s", "1 min 07 sec", "2 min 5 sec"},
    {"WholeMinutes", QLocale::English, 1450000, 250000, 25000, "-",
     "10.00 kB/s", "2 min 00 sec", "0 min 25 sec"},
    // More reported than the batch holds: m = -0.3.
    {"NegativeEstimate", QLocale::English, 70000, 250000, 25000, "-",
     "10.00 kB/s", "-1 min -18 sec", "0 min 25 sec"},
    // 2.47 kB/s; m = 938250 / 148200 = 6.331, 0.331 * 59 = 19.5.
    {"GermanDecimalComma", QLocale::German, 1000000, 61750, 25000, "-",
     "2,47 kB/s", "6 min 20 sec", "0 min 25 sec"},
    // A clock set back counts the distance all the same.
    {"ClockSetBack", QLocale::English, 1000000, 250000, -25000, "-",
     "10.00 kB/s", "1 min 15 sec", "0 min 25 sec"},
    // The minutes of the elapsed time do not wrap at an hour.
    {"OverAnHour", QLocale::English, 0, 0, 3661000, "-", "0.00 kB/s", "-", "61 min 1 sec"},
    // 1 byte in 1 000 000 s: the minutes left do not fit a 32-bit figure.
    {"EstimateTooLarge", QLocale::English, 2000000000, 1, 1000000000, "1 min 15 sec",
     "0.00 kB/s", "-", "16666 min 40 sec"},
    // Big counters: the speed has no thousands separator.
    {"FastNoGroupSeparator", QLocale::English, 2000000000, 2000000000, 1000, "-",
     "2000000.00 kB/s", "0 min 00 sec", "0 min 1 sec"},
    // Past the 32-bit counters. 5 GB, half done in 250 s: m = 2.5e9 / 6e8 = 4.1667.
    {"FiveGigabyteBatch", QLocale::English, 5000000000, 2500000000, 250000, "-",
     "10000.00 kB/s", "4 min 10 sec", "4 min 10 sec"},
    // 4.5 of 6 GiB in 1000 s: m = 1610612736 / (4831.838 * 60000) = 5.5556.
    {"PastFourGibibytes", QLocale::English, 6442450944, 4831838208, 1000000, "-",
     "4831.84 kB/s", "5 min 33 sec", "16 min 40 sec"},
    // A 2 300 000 000-byte upload past 2 GiB: m = 1e8 / 6e8.
    {"UploadPastTwoGibibytes", QLocale::English, 2300000000, 2200000000, 220000, "-",
     "10000.00 kB/s", "0 min 10 sec", "3 min 40 sec"},
    // 4e9 bytes more than the batch holds: m = -6.6667.
    {"NegativeEstimatePast32Bits", QLocale::English, 1000000000, 5000000000, 500000, "-",
     "10000.00 kB/s", "-7 min -39 sec", "8 min 20 sec"},
};

void PrintTo(const TickCase& c, std::ostream* os) { *os << c.name; }

class TimerTexts : public FormFixture, public ::testing::WithParamInterface<TickCase> {
 protected:
  void TearDown() override { QLocale::setDefault(QLocale::c()); }
};

TEST_P(TimerTexts, OneTick) {
  const TickCase& c = GetParam();
  QLocale::setDefault(QLocale(c.language));
  form->BatchTotalBytes = c.batchTotalBytes;
  form->show();
  form->LastPacketSended(c.bytesSinceShow);
  form->StaticText7->setText(QString::fromUtf8(c.estimateBefore));
  Advance(c.elapsedMs);

  form->Timer1Timer();

  EXPECT_EQ(form->StaticText5->text().toStdString(), c.speed);
  EXPECT_EQ(form->StaticText7->text().toStdString(), c.estimate);
  EXPECT_EQ(form->StaticText6->text().toStdString(), c.elapsed);
}

INSTANTIATE_TEST_SUITE_P(Progress, TimerTexts, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
