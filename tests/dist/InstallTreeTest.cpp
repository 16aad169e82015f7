// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {

const int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
const char* const kPrograms[] = {"telefilo", "telefilo-cli", "telefilo-demo"};
const char* const kLaunchers[] = {"telefilo.desktop", "telefilo-demo.desktop"};
const char kMetainfo[] = "share/metainfo/org.telefilo.Telefilo.metainfo.xml";

// The keys of a launcher's [Desktop Entry] group.
QMap<QString, QString> DesktopEntry(const QString& path) {
  QMap<QString, QString> keys;
  QFile file(path);
  // A launcher that cannot be read yields an empty map, so the checks on its keys fail on empty
  // values.
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
  bool inGroup = false;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw).trimmed();
    // Each group header switches collection on or off: only lines under [Desktop Entry] are kept,
    // and any later group ends it.
    if (line.startsWith('[')) inGroup = line == "[Desktop Entry]";
    const qsizetype equals = line.indexOf('=');
    // equals > 0 drops lines with no '=' and lines with an empty key. A repeated key keeps its
    // last value, because QMap::insert replaces.
    if (inGroup && equals > 0 && !line.startsWith('#')) {
      keys.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
  }
  return keys;
}

class InstallTreeTest : public ::testing::Test {
 protected:
  // Runs the install once for all tests. The results live in statics because SetUpTestSuite is
  // static, and TearDownTestSuite frees the two objects allocated here.
  static void SetUpTestSuite() {
    prefix = new QTemporaryDir;
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(CMAKE_PROGRAM),
                  {"--install", BUILD_DIR, "--prefix", prefix->path()});
    // Success needs all three: finished within two minutes, a normal exit and exit code 0. A
    // timed-out install counts as failed, and the output read so far is still kept.
    installed = install.waitForFinished(120000) && install.exitStatus() == QProcess::NormalExit &&
                install.exitCode() == 0;
    // With merged channels this holds stdout and stderr together, in the order the install wrote
    // them.
    output = new QString(QString::fromLocal8Bit(install.readAll()));
  }

  static void TearDownTestSuite() {
    delete prefix;
    delete output;
  }

  // Fails each test at once when the install failed and prints the install's output, so the checks
  // after it do not report a cascade of missing files.
  void SetUp() override { ASSERT_TRUE(installed) << output->toStdString(); }

  // Resolves a path relative to the install prefix, e.g. bin/telefilo inside the temporary
  // directory.
  static QString Path(const QString& relative) { return QDir(prefix->path()).filePath(relative); }

  static QTemporaryDir* prefix;
  static QString* output;
  static bool installed;
};

// The statics start null and false until SetUpTestSuite runs.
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
    // The installed manual pages are checked in their compressed form here;
    // ManualPagesDescribeEveryOptionOfTheirProgram reads the uncompressed pages under MAN_DIR.
    EXPECT_TRUE(QFileInfo(Path(QStringLiteral("share/man/man1/%1.1.gz").arg(program))).isFile())
        << program;
  }
}

TEST_F(InstallTreeTest, IconsHaveTheSizesOfTheirFolders) {
  for (int size : kIconSizes) {
    const QString file =
        Path(QStringLiteral("share/icons/hicolor/%1x%1/apps/telefilo.png").arg(size));
    // QImage is null when the file is missing or unreadable, hence the ASSERT before its size is
    // read.
    const QImage icon(file);
    ASSERT_FALSE(icon.isNull()) << file.toStdString();
    EXPECT_EQ(icon.size(), QSize(size, size));
    EXPECT_TRUE(icon.hasAlphaChannel());
    // Samples two pixels: the bottom-left corner must be fully transparent, and a point three
    // eighths across and halfway down must not be. For 16 pixels that point is (6, 8).
    EXPECT_EQ(qAlpha(icon.pixel(0, size - 1)), 0);             // transparent corner
    EXPECT_GT(qAlpha(icon.pixel(size * 3 / 8, size / 2)), 0);  // the phone's body
  }
}

TEST_F(InstallTreeTest, LaunchersPassDesktopFileValidate) {
  const QString validate = QStandardPaths::findExecutable("desktop-file-validate");
  // Without the tool the test is skipped, not failed.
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
    // Any output containing error: or warning: fails the test, whatever the exit status.
    EXPECT_FALSE(said.contains("error:") || said.contains("warning:")) << said.toStdString();
  }
}

TEST_F(InstallTreeTest, LaunchersStartInstalledProgramsWithTheInstalledIcon) {
  const QStringList programs = {"telefilo", "telefilo-demo"};
  // kLaunchers[i] pairs with programs[i]; telefilo-cli has no launcher, so the loop covers only
  // the first two.
  for (int i = 0; i < 2; ++i) {
    const QMap<QString, QString> entry =
        DesktopEntry(Path(QStringLiteral("share/applications/") + kLaunchers[i]));
    EXPECT_EQ(entry.value("Type"), "Application");
    // Exec must be the bare program name, found through PATH, so the next line checks that a
    // program of that name was installed.
    EXPECT_EQ(entry.value("Exec"), programs[i]);
    EXPECT_TRUE(QFileInfo(Path("bin/" + programs[i])).isExecutable());
    EXPECT_EQ(entry.value("Icon"), "telefilo");
    // SkipEmptyParts drops empty pieces, such as the one after a closing ';'.
    const QStringList categories = entry.value("Categories").split(';', Qt::SkipEmptyParts);
    EXPECT_TRUE(categories.contains("Utility") && categories.contains("FileManager"))
        << categories.join(';').toStdString();
  }
}

TEST_F(InstallTreeTest, InstalledProgramsRun) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // offscreen lets the GUI programs start without a display.
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  for (const char* program : {"telefilo-demo", "telefilo-cli"}) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(Path(QStringLiteral("bin/") + program), {"--help"});
    ASSERT_TRUE(process.waitForFinished(20000)) << program;
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << program;
    // Both streams are read, since a program may print its usage to either one.
    const QString said = process.readAllStandardOutput() + process.readAllStandardError();
    EXPECT_TRUE(said.contains("Usage") || said.contains("usage"))
        << program << ": " << said.toStdString();
  }
}

TEST_F(InstallTreeTest, ProgramsTellTheirVersion) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  for (const char* program : kPrograms) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(Path(QStringLiteral("bin/") + program), {"--version"});
    ASSERT_TRUE(process.waitForFinished(20000)) << program;
    EXPECT_EQ(process.exitCode(), 0) << program;
    // Standard output must be exactly the program name, a space, PROJECT_VERSION and a newline.
    EXPECT_EQ(QString::fromLocal8Bit(process.readAllStandardOutput()),
              QStringLiteral("%1 %2\n").arg(program, PROJECT_VERSION));
  }
}

// What a program's --help names, its manual page describes: every option,
// and for telefilo-cli every exit status.
TEST_F(InstallTreeTest, ManualPagesDescribeEveryOptionOfTheirProgram) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(Path(QStringLiteral("bin/") + program), {"--help"});
    ASSERT_TRUE(process.waitForFinished(20000));
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    QFile page(QStringLiteral(MAN_DIR "/%1.1").arg(program));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString manual = QString::fromUtf8(page.readAll());

    QStringList options;
    // Collects every --word in the help text. The lookbehind rejects a match that follows a word
    // character or a dash, so some--thing or ---x yield nothing.
    auto words = QRegularExpression("(?<![\\w-])--[a-z][a-z-]*").globalMatch(help);
    while (words.hasNext()) options.append(words.next().captured());
    options.removeDuplicates();
    // At least three distinct options must be found, so help text that yields nothing cannot pass
    // with nothing to check.
    EXPECT_GE(options.size(), 3) << help.toStdString();
    // An option is described on a line of its own: a bold macro naming it.
    const QStringList lines = manual.split('\n');
    for (const QString& option : options) {
      // roff writes a dash as \-, so --help must appear as \-\-help on a .B, .BI or .BR line. The
      // lookahead keeps an option from matching inside a longer name such as \-\-helper or
      // \-\-help\-all.
      const QRegularExpression named(
          "^\\.B[IR]? .*" + QRegularExpression::escape(QString(option).replace("-", "\\-")) +
          "(?![a-z\\\\])");
      EXPECT_FALSE(lines.filter(named).isEmpty()) << option.toStdString();
    }
    if (QLatin1String(program) == QLatin1String("telefilo-cli")) {
      for (const char* status : {"0", "1", "2", "3", "4", "130", "143"}) {
        // Each status must appear in the help with a space on each side, so 1 is not found inside
        // 130 or 143.
        EXPECT_TRUE(help.contains(QStringLiteral(" %1 ").arg(status))) << status;
        // The manual needs an EXIT STATUS section and, for each status, a line holding only .B and
        // that number.
        EXPECT_TRUE(manual.contains(QStringLiteral(".SH EXIT STATUS\n")) &&
                    manual.contains(QStringLiteral("\n.B %1\n").arg(status)))
            << status;
      }
    }
  }
}

TEST_F(InstallTreeTest, LicenceAndCopyrightComeWithTheProgram) {
  QFile installed(Path("share/doc/telefilo/LICENSE"));
  QFile source(QStringLiteral(LICENSE_FILE));
  ASSERT_TRUE(installed.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
  const QByteArray licence = installed.readAll();
  // The installed licence must match the source tree's LICENSE_FILE byte for byte.
  EXPECT_EQ(licence, source.readAll());
  EXPECT_TRUE(licence.contains("GNU GENERAL PUBLIC LICENSE\n                       Version 3"));

  // The copyright file in Debian's machine-readable format: every Files
  // paragraph has its Copyright and License, and every licence named there
  // has a paragraph of its own with its text.
  QFile copyright(Path("share/doc/telefilo/copyright"));
  ASSERT_TRUE(copyright.open(QIODevice::ReadOnly | QIODevice::Text));
  // Paragraphs are split at blank lines: the first is the header, and the rest are Files
  // paragraphs or standalone License paragraphs.
  const QStringList paragraphs = QString::fromUtf8(copyright.readAll()).split("\n\n");
  ASSERT_GE(paragraphs.size(), 3);
  EXPECT_TRUE(paragraphs[0].startsWith(
      "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
  // The contact and homepage are the ones the build was configured with.
  EXPECT_TRUE(paragraphs[0].contains(
      QStringLiteral("\nUpstream-Contact: Telefilo developers <%1>\n").arg(TELEFILO_CONTACT)))
      << paragraphs[0].toStdString();
  EXPECT_TRUE(paragraphs[0].contains(QStringLiteral("\nSource: %1").arg(TELEFILO_HOMEPAGE)))
      << paragraphs[0].toStdString();
  QStringList used, described;
  for (const QString& paragraph : paragraphs.mid(1)) {
    const QStringList lines = paragraph.trimmed().split('\n');
    // Returns the trimmed value of the first line that starts with the field name and ': ', or an
    // empty string when no line does; continuation lines are never read.
    const auto field = [&lines](const QString& name) {
      for (const QString& line : lines) {
        if (line.startsWith(name + ": ")) return line.mid(name.size() + 2).trimmed();
      }
      return QString();
    };
    if (!field("Files").isEmpty()) {
      EXPECT_FALSE(field("Copyright").isEmpty()) << paragraph.toStdString();
      used.append(field("License"));
    } else if (!field("License").isEmpty()) {
      EXPECT_GT(lines.size(), 1) << "the licence's text: " << paragraph.toStdString();
      described.append(field("License"));
    }
  }
  // Each list must hold GPL-3+ exactly once, so a second Files paragraph or a repeated licence
  // text fails.
  EXPECT_EQ(used, QStringList{"GPL-3+"});
  EXPECT_EQ(described, QStringList{"GPL-3+"});
}

TEST_F(InstallTreeTest, MetainfoNamesTheInstalledLauncherAndThisVersion) {
  QFile file(Path(kMetainfo));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
  const QString metainfo = QString::fromUtf8(file.readAll());
  EXPECT_TRUE(metainfo.contains("<id>org.telefilo.Telefilo</id>"));
  EXPECT_TRUE(
      metainfo.contains(QStringLiteral("<url type=\"homepage\">%1</url>").arg(TELEFILO_HOMEPAGE)));
  EXPECT_TRUE(metainfo.contains(
      QStringLiteral("<update_contact>%1</update_contact>").arg(TELEFILO_CONTACT)));
  EXPECT_TRUE(metainfo.contains("<project_license>GPL-3.0-or-later</project_license>"));
  EXPECT_TRUE(metainfo.contains("<launchable type=\"desktop-id\">telefilo.desktop</launchable>"));
  // The launcher the metainfo names must also be installed.
  EXPECT_TRUE(QFileInfo(Path("share/applications/telefilo.desktop")).isFile());
  EXPECT_TRUE(metainfo.contains(QStringLiteral("<release version=\"%1\" ").arg(PROJECT_VERSION)))
      << metainfo.toStdString();
}

TEST_F(InstallTreeTest, MetainfoPassesAppstreamcliValidate) {
  const QString appstreamcli = QStandardPaths::findExecutable("appstreamcli");
  if (appstreamcli.isEmpty()) {
    GTEST_SKIP() << "appstreamcli is missing (Debian package appstream; "
                    "scripts/setup.sh test installs it)";
  }
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  // --no-net keeps the validation from reaching the network.
  process.start(appstreamcli, {"validate", "--no-net", Path(kMetainfo)});
  ASSERT_TRUE(process.waitForFinished(20000));
  const QString said = QString::fromLocal8Bit(process.readAll());
  EXPECT_EQ(process.exitCode(), 0) << said.toStdString();
  // Errors fail the run; warnings too, though they leave the status 0.
  EXPECT_FALSE(
      QRegularExpression("^[EW]: ", QRegularExpression::MultilineOption).match(said).hasMatch())
      << said.toStdString();
}

TEST_F(InstallTreeTest, UdevRuleIsTheOneOfTheSourceTree) {
  QFile installed(Path("lib/udev/rules.d/70-telefilo.rules"));
  QFile source(QStringLiteral(RULES_FILE));
  ASSERT_TRUE(installed.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
  // Byte-for-byte comparison with RULES_FILE.
  EXPECT_EQ(installed.readAll(), source.readAll());
}

}  // namespace
