// `cmake --install` into a temporary prefix: every file where the desktop
// looks for it, launchers the desktop accepts, icons of the sizes their
// folders promise, programs that run from there.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
const char* const kPrograms[] = {"telefilo", "telefilo-cli", "telefilo-demo"};
const char* const kLaunchers[] = {"telefilo.desktop", "telefilo-demo.desktop"};

// The keys of a launcher's [Desktop Entry] group.
QMap<QString, QString> DesktopEntry(const QString& path) {
  QMap<QString, QString> keys;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
  bool inGroup = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    if (line.startsWith('[')) inGroup = line == "[Desktop Entry]";
    const qsizetype equals = line.indexOf('=');
    if (inGroup && equals > 0 && !line.startsWith('#')) {
      keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
  }
  return keys;
}

class InstallTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix = new QTemporaryDir;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CMAKE_PROGRAM),
                  {"--install", BUILD_DIR, "--prefix", prefix->path()});
    installed = install.waitForFinished(120000) && install.exitStatus() == QProcess::NormalExit &&
                install.exitCode() == 0;
    output = new QString(QString::fromLocal8Bit(install.readAll()));
  }

  static void TearDownTestSuite() {
    delete prefix;
    delete output;
  }

  void SetUp() override { ASSERT_TRUE(installed) << output->toStdString(); }

  static QString Path(const QString& relative) { return QDir(prefix->path()).filePath(relative); }

  static QTemporaryDir* prefix;
  static QString* output;
  static bool installed;
};

QTemporaryDir* InstallTreeTest::prefix = nullptr;
QString* InstallTreeTest::output = nullptr;
bool InstallTreeTest::installed = false;

TEST_F(InstallTreeTest, FilesAreWhereTheDesktopLooks) {
  for (const char* program : kPrograms) {
    const QFileInfo info(Path(QStringLiteral("bin/") + program));
    EXPECT_TRUE(info.isFile() && info.isExecutable()) << program;
  }
  for (const char* launcher : kLaunchers) {
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("share/applications/") + launcher)).isFile())
        << launcher;
  }
  EXPECT_TRUE(QFileInfo(Path("share/icons/hicolor/scalable/apps/telefilo.svg")).isFile());
  EXPECT_TRUE(QFileInfo(Path("lib/udev/rules.d/70-telefilo.rules")).isFile());
  EXPECT_TRUE(QFileInfo(Path("share/doc/telefilo/copyright")).isFile());
  for (const char* program : kPrograms) {
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("share/man/man1/%1.1.gz").arg(program))).isFile())
        << program;
  }
}

TEST_F(InstallTreeTest, IconsHaveTheSizesOfTheirFolders) {
  for (int size : kIconSizes) {
    const QString file =
        Path(QStringLiteral("share/icons/hicolor/%1x%1/apps/telefilo.png").arg(size));
    const QImage icon(file);
    ASSERT_FALSE(icon.isNull()) << file.toStdString();
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_TRUE(icon.hasAlphaChannel());
    EXPECT_EQ(qAlpha(icon.pixel(0, size - 1)), 0);             // transparent corner
    EXPECT_GT(qAlpha(icon.pixel(size * 3 / 8, size / 2)), 0);  // the phone's body
  }
}

TEST_F(InstallTreeTest, LaunchersPassDesktopFileValidate) {
  const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
  if (validate.isEmpty()) {
    GTEST_SKIP() << "desktop-file-validate is missing (Debian package desktop-file-utils; "
                    "scripts/setup.sh installs it)";
  }
  for (const char* launcher : kLaunchers) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(validate, {Path(QStringLiteral("share/applications/") + launcher)});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString said = QString::fromLocal8Bit(process.readAll());
    EXPECT_EQ(process.exitCode(), 0) << said.toStdString();
    EXPECT_FALSE(said.contains("error:") || said.contains("warning:")) << said.toStdString();
  }
}

TEST_F(InstallTreeTest, LaunchersStartInstalledProgramsWithTheInstalledIcon) {
  const QStringList programs = {"telefilo", "telefilo-demo"};
  for (int i = 0; i < 2; ++i) {
    const QMap<QString, QString> entry =
        DesktopEntry(Path(QStringLiteral("share/applications/") + kLaunchers[i]));
    EXPECT_EQ(entry.value("Type"), "Application");
    EXPECT_EQ(entry.value("Exec"), programs[i]);
    EXPECT_TRUE(QFileInfo(Path("bin/" + programs[i])).isExecutable());
    EXPECT_EQ(entry.value("Icon"), "telefilo");
    const QStringList categories = entry.value("Categories").split(';', Qt::SkipEmptyParts);
    EXPECT_TRUE(categories.contains("Utility") && categories.contains("FileManager"))
        << categories.join(';').toStdString();
  }
}

TEST_F(InstallTreeTest, InstalledProgramsRun) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  for (const char* program : {"telefilo-demo", "telefilo-cli"}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(Path(QStringLiteral("bin/") + program), {"--help"});
    ASSERT_TRUE(process.waitForFinished(20000)) << program;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program;
    const QString said = process.readAllStandardOutput() + process.readAllStandardError();
    EXPECT_TRUE(said.contains("Usage") || said.contains("usage"))
        << program << ": " << said.toStdString();
  }
}

TEST_F(InstallTreeTest, UdevRuleIsTheOneOfTheSourceTree) {
  QFile installed(Path("lib/udev/rules.d/70-telefilo.rules"));
  QFile source(QStringLiteral(RULES_FILE));
  ASSERT_TRUE(installed.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
  EXPECT_EQ(installed.readAll(), source.readAll());
}

}  // namespace
