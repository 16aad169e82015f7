// SPDX-License-Identifier: GPL-3.0-or-later
// The phone's far side going away at any step: the port closes itself, the
// window returns to "port offered, nothing open" with one message, and the
// re-plugged phone's port opens again without a restart.
#include <QComboBox>

#include "Fault.h"
#include "WindowFixture.h"

namespace {

using telefilo::sim::Fault;

QStringList EnabledCommands(telefilo::TMainForm& form) {
  QStringList names;
  for (QAction* command : form.Commands()) {
    if (command->isEnabled()) names.append(command->objectName());
  }
  if (form.COM_Ports->isEnabled()) names.prepend(QStringLiteral("COM_Ports"));
  return names;
}

const QStringList kPortOffered = {"COM_Ports", "btn_OpenPort", "btn_RefreshLocal", "btn_Close"};

class LinkLossTest : public PhoneWindowTest {};

TEST_F(LinkLossTest, HangUpAtEveryStepLeavesThePortClosedAndReopenable) {
  enum class Step { AtDialogue, Listing, Disconnect };
  struct Case {
    const char* what;
    Step step;
  } cases[] = {
      {"during the AT dialogue", Step::AtDialogue},
      {"in a listing", Step::Listing},
      {"during the disconnect", Step::Disconnect},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    if (c.step == Step::AtDialogue) {
      ASSERT_NO_FATAL_FAILURE(OpenPort());
      sim->SetAtHangUp("AT+GMM");
      Click(form->btn_OBEX_Connect);
    } else {
      ASSERT_NO_FATAL_FAILURE(Connect());
      form->LV->setCurrentItem(form->LV->topLevelItem(0));
      if (c.step == Step::Listing) {
        sim->AddFault(Fault::HangUp(5).On(telefilo::kOpGet));
        Click(form->btn_Refresh);
      } else {
        sim->AddFault(Fault::HangUp(0).On(telefilo::kOpDisconnect));
        Click(form->btn_OBEX_Disconnect);
      }
    }
    ASSERT_TRUE(sim->HungUp());
    ASSERT_EQ(boxes.size(), 1u) << BoxTexts().join(" | ").toStdString();
    EXPECT_TRUE(boxes[0].text.contains(QLatin1String("is gone"))) << boxes[0].text.toStdString();
    EXPECT_FALSE(form->link().port.IsOpen());
    EXPECT_FALSE(form->link().state.IsConnected);
    EXPECT_EQ(form->LV->topLevelItemCount(), 0);
    EXPECT_EQ(EnabledCommands(*form), kPortOffered);

    // The phone is plugged in again (a new line) and its port opens.
    sim = std::make_unique<telefilo::sim::PhoneSim>(
        telefilo::sim::PhoneSimOptions{.root = root.path().toStdString(), .record = true});
    ASSERT_NO_FATAL_FAILURE(Connect());
    EXPECT_GT(form->LV->topLevelItemCount(), 0);
    Click(form->btn_OBEX_Disconnect);
    form->link().port.PortClose();
    form->btn_OBEX_Connect->setEnabled(false);
  }
}

TEST_F(LinkLossTest, PortBoxStaysDisabledWhenNoPortIsOffered) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  form->_NotifyEvent(true, {});  // the port list emptied meanwhile
  sim->AddFault(Fault::HangUp(0).On(telefilo::kOpGet));
  Click(form->btn_Refresh);
  EXPECT_FALSE(form->link().port.IsOpen());
  EXPECT_EQ(EnabledCommands(*form), (QStringList{"btn_RefreshLocal", "btn_Close"}));
}

}  // namespace
