// SPDX-License-Identifier: GPL-3.0-or-later
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "BuildInfo.h"
#include "DragDropTree.h"
#include "ErrorReport.h"
#include "ImageLists.h"
#include "MainForm.h"
#include "PaneSplitter.h"
#include "ReportListView.h"

namespace telefilo {

namespace {

constexpr int kLeftPaneWidth = 270;
constexpr int kLocalPaneHeight = 201;

// Panels have no bevels and show the button face.
QWidget* MakePanel(const char* name, QWidget* parent = nullptr) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, pal.color(QPalette::Button));
  panel->setPalette(pal);
  // A pane may be dragged down to one pixel before it snaps shut.
  panel->setMinimumSize(1, 1);
  return panel;
}

// A pane: its toolbar in a dock across the top, its list filling the rest.
void FillPane(QWidget* pane, QToolBar* bar, QWidget* list) {
  auto* layout = new QVBoxLayout(pane);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* dock = new QWidget(pane);
  dock->setFixedHeight(TMainForm::kBarHeight);
  auto* dockLayout = new QVBoxLayout(dock);
  dockLayout->setContentsMargins(0, 0, 0, 0);
  dockLayout->addWidget(bar);
  layout->addWidget(dock);
  layout->addWidget(list, 1);
}

}  // namespace

TMainForm::TMainForm(QWidget* parent)
    : QMainWindow(parent), phoneUser_(*this, this), link_(phoneUser_), phone_(this) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(MainWindowCaption());
  // Closing the window destroys it, which ends the program.
  setAttribute(Qt::WA_DeleteOnClose);
  setContextMenuPolicy(Qt::NoContextMenu);

  BuildCommands();
  BuildBars();
  BuildLayout();
  BuildStatusBar();
  // The panes keep their design sizes; the menu bar and the status bar add
  // their own height.
  resize(kDesignClientWidth, kDesignClientHeight + MainMenu->sizeHint().height() +
                                 statusBar()->sizeHint().height());
  // A whole modification time, DD.MM.YYYY HH:MM:SS, fits its column.
  LV->FitColumnText(2, QStringLiteral("00.00.0000 00:00:00"));
  BuildMenus();
  ConnectControls();
  BuildKeys();
  BuildDragDrop();
  ConnectLocalBrowser();

  // The application's default error report goes through the message seam.
  SetErrorReportSink([this](const QString& text) {
    MessageBox({text, kApplicationTitle, QMessageBox::Critical, QMessageBox::Ok, nullptr});
  });
}

void TMainForm::BuildLayout() {
  // Left pane: Label10 at (8, 5), Edit2 at (8, 19) 18 high, TV from (8, 40)
  // to 5 pixels above the bottom; both grow with the pane.
  Panel5 = MakePanel("Panel5");
  auto* leftLayout = new QVBoxLayout(Panel5);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  Panel4 = MakePanel("Panel4", Panel5);
  leftLayout->addWidget(Panel4);
  auto* panel4Layout = new QVBoxLayout(Panel4);
  panel4Layout->setContentsMargins(8, 5, 8, 5);
  panel4Layout->setSpacing(0);

  Label10 = new QLabel(QStringLiteral("Local folder's tree:"), Panel4);
  Label10->setObjectName(QStringLiteral("Label10"));
  Label10->setFixedHeight(14);
  Edit2 = new QLineEdit(Panel4);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setReadOnly(true);
  Edit2->setFrame(false);
  Edit2->setFixedHeight(18);
  Edit2->setFocusPolicy(Qt::ClickFocus);
  QPalette editPalette = Edit2->palette();
  editPalette.setColor(QPalette::Base, editPalette.color(QPalette::Button));
  Edit2->setPalette(editPalette);

  TV = new DragDropTree(Panel4);
  TV->setObjectName(QStringLiteral("TV"));
  TV->setHeaderHidden(true);
  TV->setColumnCount(1);
  TV->setIndentation(19);
  TV->setFrameShape(QFrame::NoFrame);
  TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  TV->setSelectionMode(QAbstractItemView::SingleSelection);
  TV->setSortingEnabled(false);  // nodes stay in the order they are added
  TV->setMouseTracking(true);    // hot tracking
  TV->setAttribute(Qt::WA_Hover);
  TV->setContextMenuPolicy(Qt::CustomContextMenu);
  TV->setIconSize(QSize(16, 16));
  QPalette treePalette = TV->palette();
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    treePalette.setColor(QPalette::Inactive, role, treePalette.color(QPalette::Active, role));
  }
  TV->setPalette(treePalette);

  panel4Layout->addWidget(Label10);
  panel4Layout->addWidget(Edit2);
  panel4Layout->addSpacing(3);
  panel4Layout->addWidget(TV, 1);

  // Local pane and phone pane.
  FilesView = new ReportListView({{QStringLiteral("File name"), 320},
                                  {QStringLiteral("Size (bytes)"), 100}});
  FilesView->setObjectName(QStringLiteral("FilesView"));
  // Captions of the local list can be edited in place.
  FilesView->setEditTriggers(QAbstractItemView::SelectedClicked |
                             QAbstractItemView::EditKeyPressed);
  FilesView->setContextMenuPolicy(Qt::CustomContextMenu);

  LV = new ReportListView({{QStringLiteral("File name"), 200},
                           {QStringLiteral("Size (bytes)"), 100},
                           {QStringLiteral("Modified time"), 120}});
  LV->setObjectName(QStringLiteral("LV"));
  LV->SetImageList(FileTypesImageList());
  LV->setContextMenuPolicy(Qt::CustomContextMenu);

  Panel3 = MakePanel("Panel3");
  Panel1 = MakePanel("Panel1");
  FillPane(Panel3, LocalToolBar, FilesView);
  FillPane(Panel1, PhoneToolBar, LV);

  Splitter2 = new PaneSplitter(Qt::Vertical);
  Splitter2->setObjectName(QStringLiteral("Splitter2"));
  Splitter2->addWidget(Panel3);
  Splitter2->addWidget(Panel1);
  Splitter2->setStretchFactor(1, 1);

  Splitter1 = new PaneSplitter(Qt::Horizontal);
  Splitter1->setObjectName(QStringLiteral("Splitter1"));
  Splitter1->addWidget(Panel5);
  Splitter1->addWidget(Splitter2);
  Splitter1->setStretchFactor(1, 1);

  const int rightWidth = kDesignClientWidth - kLeftPaneWidth - PaneSplitter::kGripThickness;
  Splitter1->setSizes({kLeftPaneWidth, rightWidth});
  const int rightHeight = kDesignClientHeight - TMainForm::kBarHeight;
  Splitter2->setSizes({kLocalPaneHeight,
                       rightHeight - kLocalPaneHeight - PaneSplitter::kGripThickness});
  setCentralWidget(Splitter1);
}

}  // namespace telefilo
