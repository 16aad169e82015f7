// SPDX-License-Identifier: GPL-3.0-or-later
#include "ImageLists.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStringList>
#include <QSvgRenderer>

// The pictures live in a static library; their resource must be registered
// by hand. Q_INIT_RESOURCE has to be used outside a namespace.
static void RegisterPictures() {
  // The lambda in a static initializer runs once, on the first call, even if several threads call
  // at the same time. So the resource is registered only once.
  static const bool registered = [] {
    Q_INIT_RESOURCE(resources);
    return true;
  }();
  (void)registered;
}

namespace telefilo {

namespace {

QPixmap Render(const QString& file, QSize size, qreal ratio) {
  RegisterPictures();
  QSvgRenderer renderer(file);
  // The pixmap holds size times ratio device pixels but reports its size in logical pixels. At
  // ratio 2.0, a 16 x 16 picture is 32 x 32 pixels.
  QPixmap pixmap(size * ratio);
  pixmap.setDevicePixelRatio(ratio);
  // It is filled transparent first, because a new pixmap's contents are undefined and the picture
  // may not cover every pixel.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  // The target rectangle is in logical units, and the painter scales by the pixmap's ratio, so the
  // picture fills the whole pixmap.
  renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
  return pixmap;
}

// Rendered at 1x and 2x so the bars stay sharp on dense screens.
QIcon SmallIcon(const QString& file) {
  QIcon icon;
  icon.addPixmap(Render(file, QSize(16, 16), 1.0));
  icon.addPixmap(Render(file, QSize(16, 16), 2.0));
  return icon;
}

// Pictures must not outlive the application object, so the lists are
// dropped when it goes.
struct ImageStore {
  QList<QIcon> toolBar;
  QList<QIcon> tree;
  QList<QIcon> fileTypes;
};
// This returns a reference to the pointer, so DropStore can reset it and a later Images() call
// builds the lists anew.
ImageStore*& Store() {
  static ImageStore* store = nullptr;
  return store;
}
void DropStore() {
  delete Store();
  Store() = nullptr;
}

QList<QIcon> LoadList(const QString& folder, const QStringList& names) {
  QList<QIcon> list;
  for (const QString& name : names) {
    list.append(SmallIcon(QStringLiteral(":/telefilo/%1/%2.svg").arg(folder, name)));
  }
  return list;
}

ImageStore& Images() {
  if (!Store()) {
    Store() = new ImageStore;
    // The post routine is registered together with each new store, so it runs when the application
    // object is destroyed.
    qAddPostRoutine(DropStore);
    // The order of each name list is the index order its enum relies on. The number prefixes keep
    // the two matched, for example "08-openport" for kImageOpenPort = 8.
    Store()->toolBar = LoadList(
      QStringLiteral("toolbar"),
      {QStringLiteral("00-delete"), QStringLiteral("01-upload"), QStringLiteral("02-download"),
       QStringLiteral("03-rename"), QStringLiteral("04-open"), QStringLiteral("05-refresh"),
       QStringLiteral("06-root"), QStringLiteral("07-parent"), QStringLiteral("08-openport"),
       QStringLiteral("09-connect"), QStringLiteral("10-disconnect"),
       QStringLiteral("11-close"), QStringLiteral("12-newfolder")});
    Store()->tree = LoadList(
      QStringLiteral("tree"), {QStringLiteral("0-disk"), QStringLiteral("1-folder"),
                               QStringLiteral("2-folder-open"), QStringLiteral("3-desktop"),
                               QStringLiteral("4-documents")});
    // Index 5, "5-folder", is the folder mark that the phone list uses.
    Store()->fileTypes = LoadList(
      QStringLiteral("filetypes"),
      {QStringLiteral("0-blank"), QStringLiteral("1-jpg"), QStringLiteral("2-gif"),
       QStringLiteral("3-media"), QStringLiteral("4-sound"), QStringLiteral("5-folder")});
  }
  return *Store();
}

}  // namespace

const QList<QIcon>& ToolBarImageList() { return Images().toolBar; }
const QList<QIcon>& TreeImageList() { return Images().tree; }
const QList<QIcon>& FileTypesImageList() { return Images().fileTypes; }

QIcon ProgramIcon() {
  const QString file = QStringLiteral(":/telefilo/telefilo.svg");
  QIcon icon;
  // Several sizes are rendered at 1x, so the icon can offer the nearest size wherever it is shown.
  for (int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(Render(file, QSize(size, size), 1.0));
  return icon;
}

QPixmap SplashPicture(qreal devicePixelRatio) {
  // The splash is drawn once, at the ratio given, rather than as a 1x and 2x pair.
  return Render(QStringLiteral(":/telefilo/splash.svg"), QSize(278, 70), devicePixelRatio);
}

}  // namespace telefilo
