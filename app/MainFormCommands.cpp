// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <algorithm>

#include "BuildInfo.h"
#include "DragDropTree.h"
#include "ErrorReport.h"
#include "ImageLists.h"
#include "MainForm.h"
#include "PlainText.h"
#include "ReportListView.h"
#include "WrappingBar.h"

namespace telefilo {

namespace {

// Width of the port box on the main bar; with the fixed height set below (kBarHeight - 5 = 21 px),
// the box keeps one size however long the port names are.
constexpr int kPortBoxWidthOnMainBar = 75;

// Builds a fixed toolbar that cannot be moved, floated or given a context menu, which fits
// createPopupMenu returning null: no bar can be hidden or rearranged.
QToolBar* MakeBar(const QString& caption, const char* name) {
  auto* bar = new QToolBar(caption);
  bar->setObjectName(QString::fromLatin1(name));
  bar->setMovable(false);
  bar->setFloatable(false);
  bar->setIconSize(QSize(16, 16));
  // Image followed by caption on every bar.
  bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  // PreventContextMenu, unlike NoContextMenu, also stops the right-click from passing up to the
  // window.
  bar->setContextMenuPolicy(Qt::PreventContextMenu);
  return bar;
}

// The menu bar with the main bar below it, across the top of the window. The
// main bar's height follows the width it is given, as when it stood alone.
class MenuArea : public QWidget {
 public:
  // Both widgets are reparented into the area, so the area owns them, and the window owns the area
  // once it is set as the menu widget.
  MenuArea(QMenuBar* menu, WrappingBar* bar) : menu_(menu), bar_(bar) {
    setObjectName(QStringLiteral("MenuArea"));
    menu_->setParent(this);
    bar_->setParent(this);
  }

  bool hasHeightForWidth() const override { return true; }
  // The menu bar keeps its own preferred height and the main bar adds whatever its wrapping needs
  // at this width; for example, a 22 px menu and a bar needing 52 px give 74 px.
  int heightForWidth(int width) const override {
    return menu_->sizeHint().height() + bar_->heightForWidth(width);
  }
  // As wide as the wider of the two, as tall as both stacked.
  QSize sizeHint() const override {
    const QSize bar = bar_->sizeHint();
    return {std::max(bar.width(), menu_->sizeHint().width()),
            menu_->sizeHint().height() + bar.height()};
  }
  // Only the bar's minimum width sets the floor; the menu bar's width does not limit how narrow
  // the area may get.
  QSize minimumSizeHint() const override {
    const QSize bar = bar_->minimumSizeHint();
    return {bar.width(), menu_->sizeHint().height() + bar.height()};
  }

 protected:
  // Lays the two out by hand, with no layout object. The bar's height comes from the same
  // heightForWidth call used above, so the height the window grants matches what is drawn.
  void resizeEvent(QResizeEvent*) override {
    const int menuHeight = menu_->sizeHint().height();
    menu_->setGeometry(0, 0, width(), menuHeight);
    bar_->setGeometry(0, menuHeight, width(), bar_->heightForWidth(width()));
  }

 private:
  QMenuBar* menu_;
  WrappingBar* bar_;
};

}  // namespace

// Every button command is made here. The image comes from the toolbar image list (an index with no
// entry gives a null icon) and is also recorded as the "imageIndex" property. Whether a trigger
// goes through the phone-busy check is fixed once, by `phoneCommand`.
QAction* TMainForm::MakeCommand(const char* name, const QString& caption, int image, bool enabled,
                                Handler handler, bool phoneCommand) {
  auto* action = new QAction(ToolBarImageList().value(image), caption, this);
  action->setObjectName(QString::fromLatin1(name));
  // The hint is the caption.
  action->setToolTip(PlainToolTip(caption));
  action->setStatusTip(caption);
  action->setIconVisibleInMenu(true);
  action->setEnabled(enabled);
  action->setProperty("imageIndex", image);
  // Every place the action appears (bar, menu bar, popup) sends the same triggered signal, so the
  // busy check applies alike in all of them.
  connect(action, &QAction::triggered, this, [this, handler, phoneCommand] {
    if (phoneCommand) {
      RunPhoneCommand(handler);
    } else {
      RunCommand(handler);
    }
  });
  return action;
}

// Creates the port box and all fourteen button actions. BuildBars, BuildMenuBar and BuildMenus add
// these pointers, so this must run before them.
void TMainForm::BuildCommands() {
  // COM_Ports: the box with its caption shown before it.
  COM_PortsBox = new QWidget;
  COM_PortsBox->setObjectName(QStringLiteral("COM_PortsBox"));
  auto* boxLayout = new QHBoxLayout(COM_PortsBox);
  boxLayout->setContentsMargins(4, 0, 4, 0);
  boxLayout->setSpacing(4);
  COM_PortsLabel = new QLabel(QStringLiteral("USB/BT modem port:"), COM_PortsBox);
  COM_Ports = new QComboBox(COM_PortsBox);
  COM_Ports->setObjectName(QStringLiteral("COM_Ports"));
  COM_Ports->setToolTip(PlainToolTip(QStringLiteral("USB/BT modem port:")));
  COM_Ports->setStatusTip(QStringLiteral("USB/BT modem port:"));
  COM_Ports->setFixedWidth(kPortBoxWidthOnMainBar);
  // The box fits a line of the main bar.
  COM_Ports->setFixedHeight(kBarHeight - 5);
  // With the width fixed, this keeps a long port name from widening the box's size hint.
  COM_Ports->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  boxLayout->addWidget(COM_PortsLabel);
  boxLayout->addWidget(COM_Ports);
  // The port box starts disabled, like nearly every command.
  SetPortBoxEnabled(false);

  // Caption and hint, image, enabled at start, handler; the phone commands
  // are refused while another phone command runs.
  btn_OpenPort = MakeCommand("btn_OpenPort", QStringLiteral("Open port"), kImageOpenPort, false,
                             &TMainForm::btn_OpenPortClick, true);
  btn_OBEX_Connect = MakeCommand("btn_OBEX_Connect", QStringLiteral("OBEX Connect"), kImageConnect,
                                 false, &TMainForm::btn_OBEX_ConnectClick, true);
  btn_OBEX_Disconnect =
      MakeCommand("btn_OBEX_Disconnect", QStringLiteral("OBEX Disconnect"), kImageDisconnect, false,
                  &TMainForm::btn_OBEX_DisconnectClick, true);
  btn_GotoRoot = MakeCommand("btn_GotoRoot", QStringLiteral("Root"), kImageRoot, false,
                             &TMainForm::btn_GotoRootClick, true);
  btn_GotoParent = MakeCommand("btn_GotoParent", QStringLiteral("Parent"), kImageParent, false,
                               &TMainForm::btn_GotoParentClick, true);
  btn_Refresh = MakeCommand("btn_Refresh", QStringLiteral("Refresh"), kImageRefresh, false,
                            &TMainForm::btn_RefreshClick, true);
  btn_DownloadFile = MakeCommand("btn_DownloadFile", QStringLiteral("Download"), kImageDownload,
                                 false, &TMainForm::btn_DownloadFileClick, true);
  btn_DeleteFile = MakeCommand("btn_DeleteFile", QStringLiteral("Delete"), kImageDelete, false,
                               &TMainForm::btn_DeleteFileClick, true);
  btn_OpenFile = MakeCommand("btn_OpenFile", QStringLiteral("Open"), kImageOpen, false,
                             &TMainForm::btn_OpenFileClick, false);
  btn_RefreshLocal = MakeCommand("btn_RefreshLocal", QStringLiteral("Refresh"), kImageRefresh, true,
                                 &TMainForm::btn_RefreshLocalClick, false);
  btn_RenameFile = MakeCommand("btn_RenameFile", QStringLiteral("Rename"), kImageRename, false,
                               &TMainForm::btn_RenameFileClick, false);
  btn_UploadFile = MakeCommand("btn_UploadFile", QStringLiteral("Upload"), kImageUpload, false,
                               &TMainForm::btn_UploadFileClick, true);
  btn_NewFolder = MakeCommand("btn_NewFolder", QStringLiteral("New folder"), kImageNewFolder, false,
                              &TMainForm::btn_NewFolderClick, true);
  btn_Close = MakeCommand("btn_Close", QStringLiteral("Close"), kImageClose, true,
                          &TMainForm::btn_CloseClick, false);
}

// These are the same fourteen actions, but New folder comes before Open, unlike their creation
// order. The tree's Upload folder, All files and About are not among them.
QList<QAction*> TMainForm::Commands() const {
  return {btn_OpenPort,     btn_OBEX_Connect, btn_OBEX_Disconnect, btn_GotoRoot,  btn_GotoParent,
          btn_Refresh,      btn_DownloadFile, btn_DeleteFile,      btn_NewFolder, btn_OpenFile,
          btn_RefreshLocal, btn_RenameFile,   btn_UploadFile,      btn_Close};
}

// Needs BuildCommands to have run first, since it adds COM_PortsBox and the actions to the bars.
void TMainForm::BuildBars() {
  // The main bar spans the top of the window alone and wraps onto further
  // lines when the window is too narrow for it.
  MainMenuBar = new WrappingBar(QStringLiteral("Main menu"), kBarHeight);
  MainMenuBar->setObjectName(QStringLiteral("MainMenuBar"));
  MainMenuBar->addWidget(COM_PortsBox);
  MainMenuBar->addAction(btn_OpenPort);
  MainMenuBar->addSeparator();
  MainMenuBar->addAction(btn_OBEX_Connect);
  MainMenuBar->addAction(btn_OBEX_Disconnect);
  MainMenuBar->addSeparator();
  MainMenuBar->addAction(btn_Close);
  // MainMenu is created here, so this call has to come before the MenuArea that takes it.
  BuildMenuBar();
  // The menu bar above the main bar; both span the window.
  setMenuWidget(new MenuArea(MainMenu, MainMenuBar));

  // Holds the same actions in the same order as RemotePopupMenu.
  PhoneToolBar = MakeBar(QStringLiteral("Phone toolbar"), "PhoneToolBar");
  PhoneToolBar->addAction(btn_Refresh);
  PhoneToolBar->addSeparator();
  PhoneToolBar->addAction(btn_GotoRoot);
  PhoneToolBar->addAction(btn_GotoParent);
  PhoneToolBar->addSeparator();
  PhoneToolBar->addAction(btn_DownloadFile);
  PhoneToolBar->addAction(btn_DeleteFile);
  PhoneToolBar->addAction(btn_NewFolder);

  // Holds the same actions in the same order as LocalPopupMenu.
  LocalToolBar = MakeBar(QStringLiteral("Local toolbar"), "LocalToolBar");
  LocalToolBar->addAction(btn_RefreshLocal);
  LocalToolBar->addSeparator();
  LocalToolBar->addAction(btn_OpenFile);
  LocalToolBar->addAction(btn_RenameFile);
  LocalToolBar->addSeparator();
  LocalToolBar->addAction(btn_UploadFile);
}

void TMainForm::BuildMenuBar() {
  // The very QActions of the bars: one enabled flag still serves every place.
  MainMenu = new QMenuBar;
  MainMenu->setObjectName(QStringLiteral("MainMenu"));
  // The bar's own menus, not the desktop's global one: it belongs to the window.
  MainMenu->setNativeMenuBar(false);
  FileMenu = MainMenu->addMenu(QStringLiteral("&File"));
  FileMenu->setObjectName(QStringLiteral("FileMenu"));
  FileMenu->addAction(btn_OpenPort);
  FileMenu->addSeparator();
  FileMenu->addAction(btn_OBEX_Connect);
  FileMenu->addAction(btn_OBEX_Disconnect);
  FileMenu->addSeparator();
  FileMenu->addAction(btn_Close);

  PhoneMenu = MainMenu->addMenu(QStringLiteral("&Phone"));
  PhoneMenu->setObjectName(QStringLiteral("PhoneMenu"));
  PhoneMenu->addAction(btn_GotoRoot);
  PhoneMenu->addAction(btn_GotoParent);
  PhoneMenu->addAction(btn_Refresh);
  PhoneMenu->addSeparator();
  PhoneMenu->addAction(btn_DownloadFile);
  PhoneMenu->addAction(btn_DeleteFile);
  PhoneMenu->addAction(btn_NewFolder);

  LocalMenu = MainMenu->addMenu(QStringLiteral("&Local"));
  LocalMenu->setObjectName(QStringLiteral("LocalMenu"));
  LocalMenu->addAction(btn_UploadFile);
  LocalMenu->addSeparator();
  LocalMenu->addAction(btn_OpenFile);
  LocalMenu->addAction(btn_RenameFile);
  LocalMenu->addAction(btn_RefreshLocal);
  LocalMenu->addSeparator();
  // Off, the local list shows media files only; on, every regular file, so
  // that any file can be sent.
  act_AllFiles = new QAction(QStringLiteral("&All files"), this);
  act_AllFiles->setObjectName(QStringLiteral("act_AllFiles"));
  act_AllFiles->setCheckable(true);
  act_AllFiles->setToolTip(PlainToolTip(QStringLiteral("All files")));
  connect(act_AllFiles, &QAction::toggled, this,
          [this] { RunCommand(&TMainForm::RebuildLocalFileList); });
  LocalMenu->addAction(act_AllFiles);

  HelpMenu = MainMenu->addMenu(QStringLiteral("&Help"));
  HelpMenu->setObjectName(QStringLiteral("HelpMenu"));
  act_About = new QAction(QStringLiteral("&About Telefilo"), this);
  act_About->setObjectName(QStringLiteral("act_About"));
  act_About->setMenuRole(QAction::AboutRole);
  connect(act_About, &QAction::triggered, this, [this] { RunCommand(&TMainForm::ShowAbout); });
  HelpMenu->addAction(act_About);
}

// The multi-argument arg fills %1 to %3 in a single pass, so a value that itself contains "%2" is
// not substituted again.
QString TMainForm::AboutText() {
  return QStringLiteral(
             "Telefilo %1\n"
             "A file manager for mobile phones.\n\n"
             "Licence: GPL-3.0-or-later. This program comes with no warranty; you may "
             "redistribute it under the terms of the GNU General Public License, version 3 or "
             "any later version.\n\n"
             "%2\n"
             "%3")
      .arg(ProgramVersion(), ProgramHomepage(), ProgramContact());
}

void TMainForm::ShowAbout() {
  // Goes through MessageBox like every other box, so a test's handler replaces it too.
  MessageBox({AboutText(), QStringLiteral("About Telefilo"), QMessageBox::Information,
              QMessageBox::Ok, this});
}

// The popups reuse the bar actions, so a command disabled on its bar is disabled in its popup as
// well.
void TMainForm::BuildMenus() {
  LocalPopupMenu = new QMenu(this);
  LocalPopupMenu->setObjectName(QStringLiteral("LocalPopupMenu"));
  LocalPopupMenu->addAction(btn_RefreshLocal);
  LocalPopupMenu->addSeparator();
  LocalPopupMenu->addAction(btn_OpenFile);
  LocalPopupMenu->addAction(btn_RenameFile);
  LocalPopupMenu->addSeparator();
  LocalPopupMenu->addAction(btn_UploadFile);

  RemotePopupMenu = new QMenu(this);
  RemotePopupMenu->setObjectName(QStringLiteral("RemotePopupMenu"));
  RemotePopupMenu->addAction(btn_Refresh);
  RemotePopupMenu->addSeparator();
  RemotePopupMenu->addAction(btn_GotoRoot);
  RemotePopupMenu->addAction(btn_GotoParent);
  RemotePopupMenu->addSeparator();
  RemotePopupMenu->addAction(btn_DownloadFile);
  RemotePopupMenu->addAction(btn_DeleteFile);
  RemotePopupMenu->addAction(btn_NewFolder);

  // The tree's menu sends its folder, whole, to the phone.
  TreePopupMenu = new QMenu(this);
  TreePopupMenu->setObjectName(QStringLiteral("TreePopupMenu"));
  act_UploadFolder =
      new QAction(ToolBarImageList().value(kImageUpload), QStringLiteral("Upload folder"), this);
  act_UploadFolder->setObjectName(QStringLiteral("act_UploadFolder"));
  act_UploadFolder->setIconVisibleInMenu(true);
  act_UploadFolder->setEnabled(false);
  connect(act_UploadFolder, &QAction::triggered, this,
          [this] { RunPhoneCommand(&TMainForm::act_UploadFolderClick); });
  TreePopupMenu->addAction(act_UploadFolder);
}

// Needs LV, FilesView and TV to exist already. The context popups are called directly, without
// going through RunCommand.
void TMainForm::ConnectControls() {
  connect(LV, &ReportListView::RowsChanged, this, [this] { RunCommand(&TMainForm::LVChange); });
  connect(FilesView, &ReportListView::RowsChanged, this,
          [this] { RunCommand(&TMainForm::FilesViewChange); });
  connect(LV, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { LVContextPopup(position); });
  connect(FilesView, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { FilesViewContextPopup(position); });
  connect(TV, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { TVContextPopup(position); });
  // A double-click on a phone row is a phone command, so it is dropped while another one runs.
  connect(LV, &ReportListView::DblClick, this, [this] { RunPhoneCommand(&TMainForm::LVDblClick); });
  // A double-click in the local list runs Open whatever the command's state.
  connect(FilesView, &ReportListView::DblClick, this,
          [this] { RunCommand(&TMainForm::btn_OpenFileClick); });
}

// No busy or shutdown check here, so plain commands run even during a phone command or after
// closing began.
void TMainForm::RunCommand(Handler handler) {
  RunReportingErrors([this, handler] { (this->*handler)(); });
}

void TMainForm::RunPhoneCommand(Handler handler) {
  // One phone command at a time: one clicked while another runs on the
  // phone thread is ignored, as is any once shutdown began. The handler
  // hands its work to the phone thread and returns at once.
  if (phone_.Busy() || closing_ || closed_) return;
  RunReportingErrors([this, handler] { (this->*handler)(); });
}

}  // namespace telefilo
