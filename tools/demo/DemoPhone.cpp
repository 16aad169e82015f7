// SPDX-License-Identifier: GPL-3.0-or-later
#include "DemoPhone.h"

#include <QDir>
#include <QFileInfo>
#include <stdexcept>
#include <system_error>

#include "DemoFiles.h"
#include "PhoneSim.h"

namespace telefilo::demo {

namespace {

// Where the demo's folder goes: the temporary folder, which TMPDIR may name.
QString TemporaryBase() {
  const QString base = QDir::tempPath();  // empty when TMPDIR names no folder
  if (base.isEmpty() || !QFileInfo(base).isDir()) {
    QString named = qEnvironmentVariable("TMPDIR");
    if (named.isEmpty()) named = QStringLiteral("/tmp");
    throw std::runtime_error("the temporary folder " + named.toStdString() +
                             " is not a folder: create it, or set TMPDIR to a writable folder");
  }
  return base;
}

}  // namespace

DemoPhone::DemoPhone() : folder_(TemporaryBase() + QStringLiteral("/telefilo-demo-XXXXXX")) {
  if (!folder_.isValid()) {
    throw std::runtime_error(
        "cannot create a folder in the temporary folder " + QDir::tempPath().toStdString() + ": " +
        folder_.errorString().toStdString() + " (set TMPDIR to a writable folder)");
  }
  files_ = WritePhoneMemory(MemoryFolder());
  WriteUploadSamples(UploadFolder());

  sim::PhoneSimOptions options;
  options.root = MemoryFolder().toStdString();
  // The make the program was first written for: AT+MODE=22 and the model
  // table's own rules.
  options.maker = sim::Maker::Motorola;
  options.modelLine = kModelLine;
  try {
    phone_ = std::make_unique<sim::PhoneSim>(options);
  } catch (const std::system_error& error) {
    throw std::runtime_error(
        std::string("cannot open a pseudo-terminal for the simulated phone (") + error.what() +
        "): the demo needs /dev/ptmx and a mounted /dev/pts");
  }
  phone_->SetLinkPace(kLineBaud, kThinking);
  portMap_ = MakeUsbModemPortMap(Folder(), QString::fromStdString(phone_->SlavePath()));
}

// The phone stops (and lets go of its pseudo-terminal) before its folder goes.
DemoPhone::~DemoPhone() { phone_.reset(); }

QString DemoPhone::MemoryFolder() const { return folder_.filePath(QStringLiteral("phone")); }

QString DemoPhone::UploadFolder() const { return folder_.filePath(QStringLiteral("To the phone")); }

}  // namespace telefilo::demo
