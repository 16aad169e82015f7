// SPDX-License-Identifier: GPL-3.0-or-later
// The first show: the splash's fade, the listing list, the icon, the splash
// hidden before the main window appears; all of it once.
#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QWindow>
#include <stdexcept>

#include "ImageLists.h"
#include "SplashForm.h"
#include "WindowFixture.h"

namespace {

using telefilo::TSplashForm;

class StartUpTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    form->link().state.ListingLines.reset();  // these tests watch the first show create it
    telefilo::Pacing::SetScale(0.001);        // the 3 s of the splash become a few ms
    QApplication::setWindowIcon(telefilo::ProgramIcon());
    splash = std::make_unique<TSplashForm>();
    form->SetSplashForm(splash.get());
    splash->fadeStepObserver = [this](int opacity) {
      steps.push_back(opacity);
      opacities.push_back(splash->windowOpacity());
      splashShown = splashShown && splash->isVisible();
      const QWindow* window = form->windowHandle();
      mainWindowOnScreen = mainWindowOnScreen || (window && window->isVisible());
    };
  }

  void TearDown() override {
    WindowTest::TearDown();
    splash.reset();
  }

  std::unique_ptr<TSplashForm> splash;
  std::vector<int> steps;
  std::vector<double> opacities;
  bool splashShown = true;
  bool mainWindowOnScreen = false;
  bool splashVisibleAtReport = true;
};

TEST_F(StartUpTest, SplashFadesInWhileTheMainWindowIsNotYetOnScreen) {
  ASSERT_FALSE(form->link().state.ListingLines.has_value());
  form->show();
  ASSERT_EQ(steps.size(), 255u);
  for (int i = 0; i < 255; ++i) {
    ASSERT_EQ(steps[static_cast<std::size_t>(i)], i + 1);
    EXPECT_NEAR(opacities[static_cast<std::size_t>(i)], (i + 1) / 255.0, 1e-6);
  }
  EXPECT_TRUE(splashShown);
  EXPECT_FALSE(mainWindowOnScreen);
  // Afterwards: the splash is gone and the main window is there.
  EXPECT_FALSE(splash->isVisible());
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(form->windowHandle()->isVisible());
  EXPECT_TRUE(form->link().state.ListingLines.has_value());
  EXPECT_EQ(form->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

TEST_F(StartUpTest, CloseDuringTheSplashClosesOnceTheStartUpHasEnded) {
  // A close box clicked (or a window manager's close) while the splash fades in.
  splash->fadeStepObserver = [this](int opacity) {
    if (opacity == 100) QMetaObject::invokeMethod(form, &QWidget::close, Qt::QueuedConnection);
  };
  form->show();
  EXPECT_FALSE(splash->isVisible());
  // The shutdown's steps run on the phone thread, then the window goes.
  EXPECT_TRUE(RunEventsUntil([this] {
    DeleteClosedWindows();
    return form.isNull();
  })) << "the window must close and end the program";
}

TEST_F(StartUpTest, StartUpWorkRunsAtTheFirstShowOnly) {
  form->show();
  form->link().state.ListingLines->append(QStringLiteral("kept"));
  form->hide();
  form->show();
  EXPECT_EQ(steps.size(), 255u);
  EXPECT_EQ(*form->link().state.ListingLines, QStringList{QStringLiteral("kept")});
}

TEST_F(StartUpTest, ErrorDuringTheStartUpWorkIsReportedAndTheSplashDoesNotStay) {
  splash->fadeStepObserver = [](int opacity) {
    if (opacity == 100) throw std::runtime_error("The screen went away");
  };
  form->SetMessageBoxHandler([this](const telefilo::MessageBoxRequest& request) {
    boxes.push_back(request);
    splashVisibleAtReport = splash->isVisible();
    return answer;
  });
  form->show();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("The screen went away."));
  EXPECT_EQ(boxes[0].caption, QStringLiteral("Telefilo"));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(splashVisibleAtReport);
  EXPECT_FALSE(splash->isVisible());
  EXPECT_TRUE(form->isVisible());
  // The steps after the failing one did not run.
  EXPECT_FALSE(form->link().state.ListingLines.has_value());
}

TEST_F(StartUpTest, SplashIsABorderless278By70PictureCentredOnTheDesktop) {
  EXPECT_TRUE(splash->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(splash->size(), QSize(278, 70));
  EXPECT_EQ(splash->Image1->geometry(), QRect(0, 0, 278, 70));
  ASSERT_FALSE(splash->Image1->pixmap().isNull());
  EXPECT_EQ(splash->Image1->pixmap().deviceIndependentSize().toSize(), QSize(278, 70));
  splash->show();
  const QRect screen = splash->screen()->availableGeometry();
  EXPECT_LE((splash->geometry().center() - screen.center()).manhattanLength(), 2);
  splash->hide();
}

TEST_F(StartUpTest, MainWindowIsCentredAtItsFirstShow) {
  form->SetSplashForm(nullptr);
  form->show();
  const QRect screen = form->screen()->availableGeometry();
  EXPECT_LE((form->frameGeometry().center() - screen.center()).manhattanLength(), 2);
}

}  // namespace
