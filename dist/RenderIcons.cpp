// SPDX-License-Identifier: GPL-3.0-or-later
// Renders the program's SVG icon as the PNG sizes of the hicolor icon theme:
//   telefilo-render-icons SVG OUTDIR SIZE...
// writes OUTDIR/hicolor/<SIZE>x<SIZE>/apps/<name of SVG>.png for each size.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char* argv[]) {
  // Without a display the offscreen platform still lets QGuiApplication start, while a platform
  // the caller set is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  // The program name, SVG, OUTDIR and at least one size make four arguments; fewer is a usage
  // error with exit code 2.
  if (args.size() < 4) {
    std::fprintf(stderr, "usage: telefilo-render-icons SVG OUTDIR SIZE...\n");
    return 2;
  }
  QSvgRenderer renderer(args.at(1));
  if (!renderer.isValid()) {
    std::fprintf(stderr, "telefilo-render-icons: cannot read %s\n", qPrintable(args.at(1)));
    return 1;
  }
  // completeBaseName drops only the last suffix, so "telefilo.svg" names "telefilo.png".
  const QString name = QFileInfo(args.at(1)).completeBaseName();
  for (const QString& text : args.mid(3)) {
    bool ok = false;
    const int size = text.toInt(&ok);
    // A bad size stops the run with code 2, but the sizes before it are already written.
    if (!ok || size < 8 || size > 1024) {
      std::fprintf(stderr, "telefilo-render-icons: not a size: %s\n", qPrintable(text));
      return 2;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // Filled transparent, so what the SVG leaves unpainted stays see-through in the PNG.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    // Both %2 take the size: OUTDIR "out" and size 48 give "out/hicolor/48x48/apps".
    const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(args.at(2)).arg(size);
    const QString file = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
      std::fprintf(stderr, "telefilo-render-icons: cannot write %s\n", qPrintable(file));
      return 1;
    }
  }
  return 0;
}
