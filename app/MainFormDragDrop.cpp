// SPDX-License-Identifier: GPL-3.0-or-later
// Drag and drop between the lists. Phone rows dropped on the local list or
// on a folder of the tree download there; local rows, a folder of the tree,
// or files another program drags (as URLs) dropped on the phone list upload
// into the phone's current folder. A drop runs what the Download and Upload
// buttons run, with the same checks, questions and progress. Whatever
// cannot be dropped is refused while it is dragged, so the cursor says no.
#include <QAction>
#include <QCoreApplication>
#include <QCursor>
#include <QFile>
#include <QMenu>
#include <QMimeData>

#include "DragData.h"
#include "DragDropTree.h"
#include "ErrorReport.h"
#include "FolderReading.h"
#include "MainForm.h"
#include "ReportListView.h"

namespace telefilo {

namespace {

// The tree's folder `node` as a folder to send, or nothing (no folder
// node, or a folder without a name of its own: a disk's root).
std::optional<LocalItems> TreeFolderItems(const QTreeWidgetItem* node) {
  if (!node) return std::nullopt;
  const QVariant value = node->data(0, TMainForm::kDirNameRole);
  if (!value.isValid()) return std::nullopt;
  const TDirName dir = value.value<TDirName>();
  const QString name = LastPathComponent(dir.path);
  if (dir.path.isEmpty() || name.isEmpty() || name.contains(QLatin1Char('/'))) return std::nullopt;
  const QString parent = dir.path.left(dir.path.size() - name.size());
  const QByteArray raw = dir.raw.isEmpty() ? QFile::encodeName(dir.path) : dir.raw;
  return LocalItems{
      {{name, QString(), raw, LocalItem::Kind::Folder}},
      parent.size() > 1 && parent.endsWith(QLatin1Char('/')) ? parent.chopped(1) : parent};
}

bool HasPhoneRows(const QMimeData& data, const QByteArray& origin) {
  const auto rows = PhoneRowsOf(data, origin);
  return rows && !rows->isEmpty();
}

bool HasLocalItems(const QMimeData& data) {
  const auto items = LocalItemsOf(data);
  return items && !items->items.isEmpty();
}

}  // namespace

void TMainForm::BuildDragDrop() {
  // No drag starts while a phone command runs: its drop could not be done.
  LV->SetDragSource([this]() -> QMimeData* {
    if (PhoneBusy() || !link_.state.IsConnected) return nullptr;
    const QList<TransferRow> rows = SelectedPhoneRows();
    return rows.isEmpty() ? nullptr : MakePhoneRowsData(rows, DragOrigin());
  });
  FilesView->SetDragSource([this]() -> QMimeData* {
    if (PhoneBusy()) return nullptr;
    LocalItems items{{}, listFolder_};
    for (int i = 0; i < FilesView->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = FilesView->topLevelItem(i);
      if (!row->isSelected()) continue;
      items.items.append({row->text(0), row->text(1), JoinRawPath(listFolderRaw_, RawNameOf(row)),
                          LocalItem::Kind::File});
    }
    return items.items.isEmpty() ? nullptr : MakeLocalRowsData(items);
  });
  TV->SetDragSource([this]() -> QMimeData* {
    if (PhoneBusy()) return nullptr;
    const auto items = TreeFolderItems(TV->currentItem());
    return items ? MakeLocalRowsData(*items) : nullptr;
  });

  const auto phoneFree = [this] {
    return link_.state.IsConnected && !phone_.Busy() && !closing_ && !closed_;
  };
  LV->SetDropTarget([phoneFree](const QMimeData& data,
                                const QPoint*) { return phoneFree() && HasLocalItems(data); },
                    [this](const QMimeData& data, const QPoint&) {
                      const auto items = LocalItemsOf(data);
                      if (items) RunDropped([this, items = *items] { UploadItems(items); });
                    });
  FilesView->SetDropTarget(
      [this, phoneFree](const QMimeData& data, const QPoint*) {
        return phoneFree() && HasPhoneRows(data, DragOrigin());
      },
      [this](const QMimeData& data, const QPoint&) {
        const auto rows = PhoneRowsOf(data, DragOrigin());
        if (!rows) return;
        RunDropped([this, rows = *rows, folder = listFolder_, raw = listFolderRaw_,
                    node = QPersistentModelIndex(TV->currentIndex())] {
          DownloadInto(rows, folder, raw, node);
        });
      });
  // On the tree, only a folder node takes phone rows.
  const auto folderNodeAt = [this](const QPoint& at) -> QTreeWidgetItem* {
    QTreeWidgetItem* node = TV->itemAt(at);
    return node && node->data(0, kDirNameRole).isValid() ? node : nullptr;
  };
  TV->SetDropTarget(
      [this, phoneFree, folderNodeAt](const QMimeData& data, const QPoint* at) {
        return phoneFree() && HasPhoneRows(data, DragOrigin()) && (!at || folderNodeAt(*at));
      },
      [this, folderNodeAt](const QMimeData& data, const QPoint& at) {
        const auto rows = PhoneRowsOf(data, DragOrigin());
        QTreeWidgetItem* node = folderNodeAt(at);
        if (!rows || !node) return;
        const TDirName dir = node->data(0, kDirNameRole).value<TDirName>();
        RunDropped(
            [this, rows = *rows, dir, index = QPersistentModelIndex(TV->indexFromItem(node))] {
              DownloadInto(rows, dir.path,
                           dir.raw.isEmpty() ? QFile::encodeName(dir.path) : dir.raw, index);
            });
      });
}

QByteArray TMainForm::DragOrigin() const {
  // This process and this window: rows of another's phone name other files.
  return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
         QByteArray::number(reinterpret_cast<quintptr>(this));
}

void TMainForm::RunDropped(std::function<void()> command) {
  // The drag's own loop ends first: no message of the command opens inside it.
  QMetaObject::invokeMethod(
      this,
      [this, command = std::move(command)] {
        if (phone_.Busy() || closing_ || closed_) return;
        RunReportingErrors(command);
      },
      Qt::QueuedConnection);
}

void TMainForm::act_UploadFolderClick() {
  const auto items = TreeFolderItems(TV->currentItem());
  if (!items) {
    ShowCommandMessage(QStringLiteral("Nothing selected."));
    return;
  }
  UploadItems(*items);
}

void TMainForm::TVContextPopup(const QPoint&) {
  act_UploadFolder->setEnabled(link_.state.IsConnected &&
                               TreeFolderItems(TV->currentItem()).has_value());
  TreePopupMenu->popup(QCursor::pos());
}

}  // namespace telefilo
