// SPDX-License-Identifier: GPL-3.0-or-later
// The port tests need an application object: the watcher hands its lists
// over as queued calls to the test's thread.
#include <gtest/gtest.h>

#include <QCoreApplication>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
