// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "ProgressForm.h"

// A progress window on a fake clock, with a main window and an abort flag.
class FormFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    mainWindow = std::make_unique<QWidget>();
    mainWindow->setGeometry(100, 100, 800, 600);
    mainWindow->show();
    form = std::make_unique<telefilo::TProgressForm>();
    form->setMainWindow(mainWindow.get());
    form->setAbortFlag(&abortRequested);
    form->setClock([this] { return now; });
  }

  void Advance(qint64 ms) { now = now.addMSecs(ms); }

  QDateTime now = QDateTime(QDate(2024, 3, 5), QTime(10, 0, 0));
  telefilo::AbortFlag abortRequested;
  std::unique_ptr<QWidget> mainWindow;
  std::unique_ptr<telefilo::TProgressForm> form;
};
