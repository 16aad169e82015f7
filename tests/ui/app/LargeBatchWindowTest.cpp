// SPDX-License-Identifier: GPL-3.0-or-later
// Batches past the 32-bit counters: the size texts, the totals and the bars
// of the progress window in real bytes.
#include "TransferFixture.h"
#include "TransferRequests.h"

namespace {

TEST(SizeTextTest, SizeTextsReadAsSixtyFourBitNumbers) {
  const struct {
    const char* text;
    qint64 value;
  } cases[] = {
      {"0", 0},
      {"12", 12},
      {"2147483647", 2147483647},
      {"2147483648", 2147483648},  // one past 2 GiB
      {"2300000000", 2300000000},
      {"5000000000", 5000000000},  // past 4 GiB
      {"-5", 0},                   // no size: the total never runs backwards
      {"", 0},                     // no number: 0
      {"12 KB", 0},
      {"99999999999999999999", 0},  // past 64 bits
  };
  for (const auto& c : cases) EXPECT_EQ(telefilo::SizeTextValue(c.text), c.value) << c.text;
}

class LargeBatchWindowTest : public TransferWindowTest {};

TEST_F(LargeBatchWindowTest, FiveGigabyteBatchShowsItsRealTotalsAndScaledBars) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  // The phone lists two of its files as 3 GB and 2 GB; what it sends is small.
  QTreeWidgetItem* apple = PhoneRow("apple.jpg");
  QTreeWidgetItem* zebra = PhoneRow("Zebra.gif");
  ASSERT_TRUE(apple && zebra);
  apple->setText(1, "3000000000");
  zebra->setText(1, "2000000000");
  Select(form->LV, {"apple.jpg", "Zebra.gif"});

  // What the window shows at the start of each file.
  struct Fields {
    QString fileSize, batchDone, batchTotal;
    qint64 batchTotalBytes = -1;
    int fileMaximum = -1, batchMaximum = -1, batchPosition = -1;
  };
  QMap<QString, Fields> during;
  sim->SetLinkPace(115200, std::chrono::milliseconds(50));  // time to look at each file
  WhileRunning watch([&] {
    const QString name = progress->st_FileName->text();
    if (!progress->isVisible() || name.isEmpty() || during.contains(name)) return false;
    during[name] = {progress->StaticText2->text(), progress->StaticText3->text(),
                    progress->StaticText4->text(), progress->BatchTotalBytes,
                    progress->PB1->maximum(),      progress->PB2->maximum(),
                    progress->PB2->value()};
    return during.size() == 2;
  });
  Click(form->btn_DownloadFile);
  EXPECT_TRUE(boxes.empty()) << BoxTexts().join(" | ").toStdString();
  EXPECT_EQ(LocalContent("apple.jpg"), QByteArray("jpeg"));
  EXPECT_EQ(LocalContent("Zebra.gif"), QByteArray("GIF89a"));

  ASSERT_EQ(during.size(), 2);
  const Fields first = during["apple.jpg"];
  EXPECT_EQ(first.batchTotal, "5000000000");
  EXPECT_EQ(first.batchTotalBytes, 5000000000);
  EXPECT_EQ(first.batchDone, "0");
  EXPECT_EQ(first.fileSize, "3000000000");
  // Bars count in bytes divided down by the same power of two as their maximum.
  EXPECT_EQ(first.fileMaximum, 3000000000 / 2);
  EXPECT_EQ(first.batchMaximum, 5000000000 / 4);
  EXPECT_EQ(first.batchPosition, 0);
  const Fields second = during["Zebra.gif"];
  EXPECT_EQ(second.batchDone, "3000000000");
  EXPECT_EQ(second.batchPosition, 3000000000 / 4);
  EXPECT_EQ(second.fileSize, "2000000000");
  EXPECT_EQ(second.fileMaximum, 2000000000);  // fits a bar as it is

  ExpectProgressWindowGone();
  EXPECT_EQ(progress->StaticText4->text(), "0");
  EXPECT_EQ(progress->BatchTotalBytes, 0);
}

}  // namespace
