// SPDX-License-Identifier: GPL-3.0-or-later
// The local browser's tests need an application object: reads off the
// test's thread report back as queued calls.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
