// The local folder tree and its path box: the roots, the sub-folders read on
// each expansion, the selected folder's path shortened to the box's width.
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QStandardPaths>
#include <QTreeWidget>

#include "DiskRoots.h"
#include "ErrorReport.h"
#include "FolderReading.h"
#include "ImageLists.h"
#include "LocalPaths.h"
#include "MainForm.h"
#include "PathShortening.h"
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

// A folder the user keeps, or empty when it does not exist.
QString ExistingFolder(QStandardPaths::StandardLocation location) {
  const QString path = QStandardPaths::writableLocation(location);
  if (path.isEmpty() || !QFileInfo(path).isDir()) return QString();
  return path;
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

}  // namespace

void TMainForm::ConnectLocalBrowser() {
  connect(TV, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* node) {
    if (!IsUnder(TV->currentItem(), node)) {
      RunReportingErrors([this, node] { TVExpanding(node); });
      return;
    }
    // The tree expands the parents of a node it is about to show or make
    // current, and goes on using that node afterwards: re-reading now would
    // delete it under the tree. The re-read follows once the tree is done.
    const QPersistentModelIndex index = TV->indexFromItem(node);
    QMetaObject::invokeMethod(
        this,
        [this, index] {
          QTreeWidgetItem* again = index.isValid() ? TV->itemFromIndex(index) : nullptr;
          if (again && again->isExpanded())
            RunReportingErrors([this, again] { TVExpanding(again); });
        },
        Qt::QueuedConnection);
  });
  connect(TV, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* node) { RunReportingErrors([this, node] { TVChange(node); }); });
  Panel4->installEventFilter(this);
  FilesView->SetCaptionEditedHandler(
      [this](QTreeWidgetItem* row, QString& text) { FilesViewEdited(row, text); });
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  // The panel's layout has already given the path box its new width.
  if (watched == Panel4 && event->type() == QEvent::Resize) Panel4Resize();
  return QMainWindow::eventFilter(watched, event);
}

QTreeWidgetItem* TMainForm::AddFolderNode(QTreeWidgetItem* parent, const QString& caption,
                                          const QString& path, int image, int selectedImage) {
  auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TV);
  node->setText(0, caption);
  node->setData(0, kDirNameRole, QVariant::fromValue(TDirName{path}));
  node->setData(0, kNodeImageRole, image);
  node->setData(0, kNodeSelectedImageRole, selectedImage);
  node->setIcon(0, NodeIcon(image, selectedImage));
  // Stands in for the unread contents, so the node shows an expand button.
  new QTreeWidgetItem(node);
  return node;
}

void TMainForm::BuildLocalRoots() {
  const QString desktop = ExistingFolder(QStandardPaths::DesktopLocation);
  AddFolderNode(nullptr, desktop.isEmpty() ? QString() : LastPathComponent(desktop), desktop,
                kTreeDesktop, kTreeDesktop);
  const QString documents = documentsFolder_.isEmpty()
                                ? ExistingFolder(QStandardPaths::DocumentsLocation)
                                : documentsFolder_;
  QTreeWidgetItem* documentsNode =
      AddFolderNode(nullptr, documents.isEmpty() ? QString() : LastPathComponent(documents),
                    documents, kTreeDocuments, kTreeDocuments);
  const QStringList disks = diskRootsSource_ ? diskRootsSource_() : FixedDiskRoots();
  for (const QString& mountPoint : disks) {
    AddFolderNode(nullptr, QStringLiteral("Disk ") + mountPoint, mountPoint, kTreeDisk, kTreeDisk);
  }
  TV->setCurrentItem(documentsFolder_.isEmpty() ? TV->topLevelItem(0) : documentsNode);
}

void TMainForm::TVExpanding(QTreeWidgetItem* node) {
  if (!node) return;
  qDeleteAll(node->takeChildren());
  const QString path = NodePath(node);
  for (const QString& name : ListSubFolders(path)) {
    AddFolderNode(node, name, JoinPath(path, name), kTreeFolder, kTreeFolderOpen);
  }
  // Without sub-folders the node loses its expand button.
  if (node->childCount() == 0) node->setExpanded(false);
}

QString TMainForm::CurrentLocalFolder() const { return NodePath(TV->currentItem()); }

void TMainForm::ShowLocalPath(QTreeWidgetItem* node) {
  const QFontMetrics metrics = Edit2->fontMetrics();
  Edit2->setText(ShortenPathForWidth(
      NodePath(node), [&metrics](const QString& text) { return metrics.horizontalAdvance(text); },
      Edit2->width() - 4));
}

void TMainForm::Panel4Resize() {
  if (TV->currentItem()) ShowLocalPath(TV->currentItem());
}

void TMainForm::btn_RefreshLocalClick() {
  if (TV->currentItem()) TVChange(TV->currentItem());
}

void TMainForm::RebuildLocalFileList() { TVChange(TV->currentItem()); }

}  // namespace telefilo
