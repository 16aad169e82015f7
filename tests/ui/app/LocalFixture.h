// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include "LocalPaths.h"
#include "WindowFixture.h"

// A window whose local tree sees a temporary home: Desktop and Documents in
// it, and two temporary folders as the disk roots.
class LocalWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    ASSERT_TRUE(disks.isValid());
    savedHome = qgetenv("HOME");
    savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral(".config")).toLocal8Bit());
    MakeFolder(Desktop());
    MakeFolder(Documents());
    MakeFolder(Disk(1));
    MakeFolder(Disk(2));
    WindowTest::SetUp();
  }

  void MakeForm() override {
    WindowTest::MakeForm();
    form->SetDiskRootsSource([this] { return QStringList{Disk(1), Disk(2)}; });
  }

  void TearDown() override {
    WindowTest::TearDown();
    qputenv("HOME", savedHome);
    if (savedConfig.isNull()) {
      qunsetenv("XDG_CONFIG_HOME");
    } else {
      qputenv("XDG_CONFIG_HOME", savedConfig);
    }
  }

  QString Desktop() const { return home.filePath(QStringLiteral("Desktop")); }
  QString Documents() const { return home.filePath(QStringLiteral("Documents")); }
  QString Disk(int n) const { return disks.filePath(QStringLiteral("disk%1").arg(n)); }

  static void MakeFolder(const QString& path) { ASSERT_TRUE(QDir().mkpath(path)); }
  static void MakeFile(const QString& path, const QByteArray& content = "data") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
  }
  // A file whose name (`path`, in the file system's bytes) need not be valid
  // UTF-8, which QFile cannot name.
  static void MakeRawFile(const QByteArray& path, const QByteArray& content) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.toStdString();
    ASSERT_EQ(::write(fd, content.constData(), content.size()), content.size());
    ::close(fd);
  }
  static QByteArray ReadRaw(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return QByteArray("<missing>");
    QByteArray content;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) content.append(buffer, n);
    ::close(fd);
    return content;
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }

  // The first show builds the roots and selects the first; their reads end.
  void Show() {
    form->resize(telefilo::TMainForm::kDesignClientWidth, telefilo::TMainForm::kDesignClientHeight);
    form->show();
    ASSERT_TRUE(SettleLocal());
  }

  // Makes `node` current and lets its folder's files arrive.
  void Select(QTreeWidgetItem* node) {
    form->TV->setCurrentItem(node);
    ASSERT_TRUE(SettleLocal());
  }
  // Expands `node` and lets its sub-folders arrive.
  void Expand(QTreeWidgetItem* node) {
    node->setExpanded(true);
    ASSERT_TRUE(SettleLocal());
  }
  void Refresh() {
    form->btn_RefreshLocal->trigger();
    ASSERT_TRUE(SettleLocal());
  }

  QTreeWidgetItem* Root(int i) const { return form->TV->topLevelItem(i); }
  static QString PathOf(const QTreeWidgetItem* node) {
    return node->data(0, telefilo::TMainForm::kDirNameRole).value<telefilo::TDirName>().path;
  }
  static QStringList ChildCaptions(const QTreeWidgetItem* node) {
    QStringList captions;
    for (int i = 0; i < node->childCount(); ++i) captions.append(node->child(i)->text(0));
    return captions;
  }
  // Expands the tree from `root` down through `folders` and selects the last.
  QTreeWidgetItem* Open(QTreeWidgetItem* root, const QStringList& folders) {
    QTreeWidgetItem* node = root;
    for (const QString& folder : folders) {
      node->setExpanded(true);
      if (!SettleLocal()) return nullptr;
      QTreeWidgetItem* next = nullptr;
      for (int i = 0; i < node->childCount(); ++i) {
        if (node->child(i)->text(0) == folder) next = node->child(i);
      }
      if (!next) return nullptr;
      node = next;
    }
    form->TV->setCurrentItem(node);
    return SettleLocal() ? node : nullptr;
  }
  QTreeWidgetItem* Row(const QString& caption) const {
    for (int i = 0; i < form->FilesView->topLevelItemCount(); ++i) {
      if (form->FilesView->topLevelItem(i)->text(0) == caption) {
        return form->FilesView->topLevelItem(i);
      }
    }
    return nullptr;
  }
  // The line editor of an in-place edit under way, or null.
  QLineEdit* OpenEditor() const {
    for (QLineEdit* editor : form->FilesView->viewport()->findChildren<QLineEdit*>()) {
      if (editor->isVisible()) return editor;
    }
    return nullptr;
  }

  QTemporaryDir home;
  QTemporaryDir disks;
  QByteArray savedHome;
  QByteArray savedConfig;
};
