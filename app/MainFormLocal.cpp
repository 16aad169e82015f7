// SPDX-License-Identifier: GPL-3.0-or-later
// The local folder tree and its path box: the roots, the sub-folders read on
// each expansion, the selected folder's path shortened to the box's width.
// Every folder is read off the window's thread: a folder on a mount that
// never answers leaves the window as it was.
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>

#include "DiskRoots.h"
#include "ErrorReport.h"
#include "ImageLists.h"
#include "LocalPaths.h"
#include "MainForm.h"
#include "Pacing.h"
#include "PathShortening.h"
#include "PlainText.h"
#include "ReportListView.h"

namespace telefilo {

namespace {

// The tree's picture of a node: one image while it is not selected, another
// while it is; made once per pair.
QIcon NodeIcon(int image, int selectedImage) {
  static QHash<int, QIcon> made;
  const int key = image * 16 + selectedImage;
  auto found = made.constFind(key);
  if (found != made.constEnd()) return *found;
  const QList<QIcon>& images = TreeImageList();
  QIcon icon;
  for (qreal ratio : {1.0, 2.0}) {
    icon.addPixmap(images.value(image).pixmap(QSize(16, 16), ratio), QIcon::Normal);
    icon.addPixmap(images.value(selectedImage).pixmap(QSize(16, 16), ratio), QIcon::Selected);
  }
  made.insert(key, icon);
  return icon;
}

int RootImage(RootKind kind) {
  switch (kind) {
    case RootKind::kDesktop:
      return kTreeDesktop;
    case RootKind::kDocuments:
    case RootKind::kHome:
      return kTreeDocuments;
    case RootKind::kDisk:
      break;
  }
  return kTreeDisk;
}

// Whether `path` is `folder` or lies below it.
bool IsPathWithin(const QString& path, const QString& folder) {
  const QString inner = QDir::cleanPath(path);
  const QString outer = QDir::cleanPath(folder);
  if (inner == outer) return true;
  return inner.startsWith(outer.endsWith(QLatin1Char('/')) ? outer : outer + QLatin1Char('/'));
}

// Whether `item` lies somewhere below `node`.
bool IsUnder(const QTreeWidgetItem* item, const QTreeWidgetItem* node) {
  for (const QTreeWidgetItem* up = item ? item->parent() : nullptr; up; up = up->parent()) {
    if (up == node) return true;
  }
  return false;
}

QString NodePath(const QTreeWidgetItem* node) {
  if (!node) return QString();
  return node->data(0, TMainForm::kDirNameRole).value<TDirName>().path;
}

// The node's folder in the file system's bytes.
QByteArray NodeRawPath(const QTreeWidgetItem* node) {
  if (!node) return QByteArray();
  const TDirName dir = node->data(0, TMainForm::kDirNameRole).value<TDirName>();
  return dir.raw.isEmpty() ? QFile::encodeName(dir.path) : dir.raw;
}

// The child of `node` that stands for its sub-folder `rawName`, or null.
QTreeWidgetItem* ChildByRawName(const QTreeWidgetItem* node, const QByteArray& rawName) {
  const QByteArray path = JoinRawPath(NodeRawPath(node), rawName);
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    if (NodeRawPath(child) == path) return child;
  }
  return nullptr;
}

// The empty child that stands in for a folder's unread contents.
bool IsPlaceholder(const QTreeWidgetItem* item) {
  return item && !item->data(0, TMainForm::kDirNameRole).isValid();
}

QTreeWidgetItem* MakePlaceholder() {
  auto* placeholder = new QTreeWidgetItem;
  // Never current, never clicked: it is no folder.
  placeholder->setFlags(Qt::NoItemFlags);
  return placeholder;
}

void RemovePlaceholder(QTreeWidgetItem* node) {
  if (node->childCount() > 0 && IsPlaceholder(node->child(0))) delete node->takeChild(0);
}

}  // namespace

void TMainForm::ConnectLocalBrowser() {
  connect(TV, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
    // The tree's "*" expands every node below, placeholders too: one read
    // into a placeholder would give it a placeholder of its own, without end.
    if (IsPlaceholder(node)) return;
    if (!IsUnder(TV->currentItem(), node)) {
      RunReportingErrors([this, node] { TVExpanding(node); });
      return;
    }
    // The tree expands the parents of a node it is about to show or make
    // current, and goes on using that node afterwards: re-reading now would
    // delete it under the tree. The re-read follows once the tree is done.
    const QPersistentModelIndex index = TV->indexFromItem(node);
    ++reReadsDue_;
    QMetaObject::invokeMethod(
        this,
        [this, index] {
          --reReadsDue_;
          QTreeWidgetItem* again = index.isValid() ? TV->itemFromIndex(index) : nullptr;
          if (again && again->isExpanded())
            RunReportingErrors([this, again] { TVExpanding(again); });
        },
        Qt::QueuedConnection);
  });
  connect(TV, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* node) {
    // A read still under way is no longer wanted; the next expansion reads again.
    const auto found = nodeReads_.find(node);
    if (found == nodeReads_.end()) return;
    found->second.ticket.Cancel();
    if (node->childCount() > 0 && IsPlaceholder(node->child(0))) node->child(0)->setText(0, {});
  });
  connect(TV, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node) { RunReportingErrors([this, node] { TVChange(node); }); });
  Panel4->installEventFilter(this);
  TV->installEventFilter(this);
  TV->viewport()->installEventFilter(this);
  FilesView->SetCaptionEditedHandler(
      [this](QTreeWidgetItem* row, QString& text) { FilesViewEdited(row, text); });

  ReadingLabel = new QLabel(QStringLiteral("Reading..."), FilesView->viewport());
  ReadingLabel->setObjectName(QStringLiteral("ReadingLabel"));
  ReadingLabel->setTextFormat(Qt::PlainText);
  ReadingLabel->setAutoFillBackground(true);
  ReadingLabel->setContentsMargins(4, 1, 4, 1);
  ReadingLabel->adjustSize();
  ReadingLabel->hide();
  readingTimer_ = new QTimer(this);
  readingTimer_->setSingleShot(true);
  connect(readingTimer_, &QTimer::timeout, this, [this] { ShowReading(listRead_.Active()); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The panel's layout has already given the path box its new width.
  if (watched == Panel4 && event->type() == QEvent::Resize) Panel4Resize();
  // A node the user picks stays current when the roots come in.
  if ((watched == TV && event->type() == QEvent::KeyPress) ||
      (watched == TV->viewport() && event->type() == QEvent::MouseButtonPress))
    userMovedInTree_ = true;
  return QMainWindow::eventFilter(watched, event);
}

bool TMainForm::LocalReadsPending() const {
  if (reReadsDue_ > 0 || localJobs_ > 0 || userRootsRead_.Active() || diskRootsRead_.Active() ||
      listRead_.Active())
    return true;
  for (const auto& [node, read] : nodeReads_) {
    if (read.ticket.Active()) return true;
  }
  return false;
}

QTreeWidgetItem* TMainForm::MakeFolderNode(const QString& caption, const TDirName& dir, int image,
                                           int selectedImage) {
  auto* node = new QTreeWidgetItem;
  node->setText(0, caption);
  node->setData(0, kDirNameRole, QVariant::fromValue(dir));
  node->setData(0, kNodeImageRole, image);
  node->setData(0, kNodeSelectedImageRole, selectedImage);
  node->setIcon(0, NodeIcon(image, selectedImage));
  // Stands in for the unread contents, so the node shows an expand button.
  node->addChild(MakePlaceholder());
  return node;
}

void TMainForm::BuildLocalRoots() {
  // Everything that looks at a disk runs off the window's thread; none of
  // it follows a link or asks a mounted file system anything. The user's
  // folders and the disks are found apart: a Desktop on a mount that never
  // answers holds up only its own part of the tree.
  const QString documentsFolder = documentsFolder_;
  userRootsRead_ = rootReads_.Read(
      QStringLiteral("user roots"),
      [documentsFolder](const RootReads::Report& report) {
        const QString documents =
            documentsFolder.isEmpty()
                ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                : documentsFolder;
        report(UserRoots(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
                         documents, QDir::homePath()));
      },
      {[this](const QList<LocalRoot>& roots) {
         RunReportingErrors([&] { AddRoots(roots, true); });
       },
       {}});
  const std::function<QStringList()> disks = diskRootsSource_;
  diskRootsRead_ =
      rootReads_.Read(QStringLiteral("disk roots"),
                      [disks](const RootReads::Report& report) {
                        QList<LocalRoot> diskRoots;
                        for (const QString& mountPoint : disks ? disks() : FixedDiskRoots())
                          diskRoots.append(DiskRoot(mountPoint));
                        report(diskRoots);
                      },
                      {[this](const QList<LocalRoot>& roots) {
                         RunReportingErrors([&] { AddRoots(roots, false); });
                       },
                       {}});
}

void TMainForm::AddRoots(const QList<LocalRoot>& roots, bool userRoots) {
  QTreeWidgetItem* start = nullptr;
  // The user's roots stand before the disks, which may have come first.
  int at = userRoots ? 0 : TV->topLevelItemCount();
  for (const LocalRoot& root : roots) {
    const int image = RootImage(root.kind);
    QTreeWidgetItem* node = MakeFolderNode(
        root.caption, TDirName{root.path, QFile::encodeName(root.path)}, image, image);
    TV->insertTopLevelItem(at++, node);
    if (!documentsFolder_.isEmpty() && root.kind == RootKind::kDocuments) start = node;
  }
  (userRoots ? userRootsIn_ : diskRootsIn_) = true;
  // The start waits for the user's roots, which it is among: the caller's
  // own documents folder, or else the first root. A node the tree made
  // current on its own when the disks came first gives way; a choice the
  // user made meanwhile stays.
  if (userRoots && (!TV->currentItem() || !userMovedInTree_)) {
    if (!start) start = TV->topLevelItem(0);
    if (start) TV->setCurrentItem(start);
  }
  if (userRootsIn_ && diskRootsIn_) OpenRestoredLocalFolder();
}

void TMainForm::TVExpanding(QTreeWidgetItem* node) {
  if (!node) return;
  // The children go; a current node among them hands over to this one, the
  // nearest that stays, so the path box and the list never show a folder
  // that has no node.
  if (IsUnder(TV->currentItem(), node)) TV->setCurrentItem(node);
  ForgetReadsBelow(node);
  const QList<QTreeWidgetItem*> old = node->takeChildren();
  node->addChild(MakePlaceholder());
  qDeleteAll(old);
  StartSubFolderRead(node);
}

void TMainForm::RereadSubFolders(QTreeWidgetItem* node) {
  if (!node) return;
  if (!node->isExpanded()) {
    // Its sub-folders are read when it opens; a node that had none gets its
    // button back for that.
    if (node->childCount() == 0) node->addChild(MakePlaceholder());
    return;
  }
  // The children stay, with whatever the user opened below them; the read
  // adds the folders that are new.
  StartSubFolderRead(node);
}

void TMainForm::StartSubFolderRead(QTreeWidgetItem* node) {
  const QByteArray path = NodeRawPath(node);
  NodeRead& read = nodeReads_[node];
  read.serial = ++nodeReadSerial_;
  NoteLateTarget(node, read.serial);
  const Mailbox::Sender send = localMail_.MakeSender();
  // The reader's thread holds only plain data: the node is looked up by the
  // read's serial here, on the window's thread, when a late folder comes.
  // `this` is used only in calls the mailbox delivers, so while the window lives.
  const auto late = [send, this, serial = read.serial, path](const QList<LocalFolder>& folders) {
    send([this, serial, path, folders] {
      RunReportingErrors([&] { AddLateSubFolders(serial, path, folders); });
    });
  };
  read.ticket = folderReads_.Read(
      QString::fromLatin1(path),
      [path, late](const FolderReads::Report& report) { ReadSubFolders(path, report, late); },
      {[this, node](const QList<LocalFolder>& folders) {
         RunReportingErrors([&] { AddSubFolders(node, folders); });
       },
       [this, node] { RunReportingErrors([&] { SubFoldersRead(node); }); }});
  QTimer::singleShot(Pacing::Scaled(kReadingDelayMs), this, [this, node, serial = read.serial] {
    // Still reading: the placeholder says so.
    const auto found = nodeReads_.find(node);
    if (found == nodeReads_.end() || found->second.serial != serial ||
        !found->second.ticket.Active())
      return;
    if (node->childCount() > 0 && IsPlaceholder(node->child(0)))
      node->child(0)->setText(0, QStringLiteral("Reading..."));
  });
}

void TMainForm::ForgetReadsBelow(QTreeWidgetItem* node) {
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    nodeReads_.erase(child);
    ForgetReadsBelow(child);
  }
}

void TMainForm::AddSubFolders(QTreeWidgetItem* node, const QList<LocalFolder>& folders) {
  if (folders.isEmpty()) return;
  ForgetPlaceholderRead(node);
  RemovePlaceholder(node);
  const QString path = NodePath(node);
  const QByteArray rawPath = NodeRawPath(node);
  const auto make = [&](const LocalFolder& folder) {
    return MakeFolderNode(
        folder.name, TDirName{JoinPath(path, folder.name), JoinRawPath(rawPath, folder.rawName)},
        kTreeFolder, kTreeFolderOpen);
  };
  if (node->childCount() == 0) {
    // The first batch comes sorted: one insertion for all.
    QList<QTreeWidgetItem*> children;
    children.reserve(folders.size());
    for (const LocalFolder& folder : folders) children.append(make(folder));
    node->addChildren(children);
    return;
  }
  QStringList captions;
  for (int i = 0; i < node->childCount(); ++i) captions.append(node->child(i)->text(0));
  for (const LocalFolder& folder : folders) {
    if (ChildByRawName(node, folder.rawName)) continue;
    const qsizetype at = folderOrder_.InsertionPoint(captions, folder.name);
    captions.insert(at, folder.name);
    node->insertChild(static_cast<int>(at), make(folder));
  }
}

void TMainForm::NoteLateTarget(QTreeWidgetItem* node, quint64 serial) {
  // A node's older reads give way to its newest, which follows their links
  // again; entries of nodes gone are dropped, so the map stays as small as
  // the tree.
  const QModelIndex index = TV->indexFromItem(node);
  for (auto it = lateTargets_.begin(); it != lateTargets_.end();) {
    if (!it->second.isValid() || it->second == index)
      it = lateTargets_.erase(it);
    else
      ++it;
  }
  lateTargets_.emplace(serial, QPersistentModelIndex(index));
}

void TMainForm::AddLateSubFolders(quint64 serial, const QByteArray& dir,
                                  const QList<LocalFolder>& folders) {
  const auto found = lateTargets_.find(serial);
  if (found == lateTargets_.end()) return;
  const QPersistentModelIndex& index = found->second;
  QTreeWidgetItem* node = index.isValid() ? TV->itemFromIndex(index) : nullptr;
  // Also into a node still showing its placeholder: the read's own batches
  // never bring a folder that came late, and a later read of this node
  // reports to a newer serial.
  if (!node || NodeRawPath(node) != dir) return;
  AddSubFolders(node, folders);
}

void TMainForm::ForgetPlaceholderRead(QTreeWidgetItem* node) {
  // A read whose node goes must not report to it later.
  if (node->childCount() > 0 && IsPlaceholder(node->child(0))) nodeReads_.erase(node->child(0));
}

void TMainForm::SubFoldersRead(QTreeWidgetItem* node) {
  ForgetPlaceholderRead(node);
  RemovePlaceholder(node);
  // Without sub-folders the node loses its expand button.
  if (node->childCount() == 0) node->setExpanded(false);
  if (restoreWalk_.isValid() && TV->itemFromIndex(restoreWalk_) == node) WalkToRestoredFolder(node);
}

void TMainForm::OpenRestoredLocalFolder() {
  if (restoredLocalFolder_.isEmpty() || restoreWalkStarted_) return;
  // The deepest root that holds the folder; the walk goes down from there,
  // one folder read at a time, as a user would open the tree.
  QTreeWidgetItem* best = nullptr;
  for (int i = 0; i < TV->topLevelItemCount(); ++i) {
    QTreeWidgetItem* root = TV->topLevelItem(i);
    const QString path = NodePath(root);
    if (IsPathWithin(restoredLocalFolder_, path) && (!best || NodePath(best).size() < path.size()))
      best = root;
  }
  if (!best) return;
  restoreWalkStarted_ = true;
  restoreStart_ = QPersistentModelIndex(TV->currentIndex());
  WalkToRestoredFolder(best);
}

void TMainForm::WalkToRestoredFolder(QTreeWidgetItem* node) {
  restoreWalk_ = QPersistentModelIndex();
  // A folder the user chose meanwhile wins.
  if (QPersistentModelIndex(TV->currentIndex()) != restoreStart_) return;
  if (QDir::cleanPath(NodePath(node)) == QDir::cleanPath(restoredLocalFolder_)) {
    TV->setCurrentItem(node);
    TV->scrollToItem(node);
    return;
  }
  if (!node->isExpanded()) {
    // Its sub-folders are read off this thread; the walk goes on when they are in.
    restoreWalk_ = QPersistentModelIndex(TV->indexFromItem(node));
    node->setExpanded(true);
    return;
  }
  for (int i = 0; i < node->childCount(); ++i) {
    QTreeWidgetItem* child = node->child(i);
    if (IsPlaceholder(child) || !IsPathWithin(restoredLocalFolder_, NodePath(child))) continue;
    WalkToRestoredFolder(child);
    return;
  }
  // The folder is gone: the tree stays where it started.
}

QString TMainForm::CurrentLocalFolder() const { return listFolder_; }

void TMainForm::ShowLocalPath(QTreeWidgetItem* node) {
  const QFontMetrics metrics = Edit2->fontMetrics();
  Edit2->setText(ShortenPathForWidth(
      NodePath(node), [&metrics](const QString& text) { return metrics.horizontalAdvance(text); },
      Edit2->width() - 4));
  // The whole path where the box shortens it.
  const QString path = NodePath(node);
  Edit2->setToolTip(Edit2->text() == path ? QString() : PlainToolTip(path));
}

void TMainForm::Panel4Resize() {
  if (TV->currentItem()) ShowLocalPath(TV->currentItem());
}

void TMainForm::btn_RefreshLocalClick() {
  if (TV->currentItem()) TVChange(TV->currentItem());
}

void TMainForm::RebuildLocalFileList() { TVChange(TV->currentItem()); }

}  // namespace telefilo
