#include "DemoPhone.h"

#include <QDir>
#include <stdexcept>

#include "DemoFiles.h"
#include "PhoneSim.h"

namespace telefilo::demo {

DemoPhone::DemoPhone() : folder_(QDir::tempPath() + QStringLiteral("/telefilo-demo-XXXXXX")) {
  if (!folder_.isValid()) {
    throw std::runtime_error("cannot create a temporary folder in " +
                             QDir::tempPath().toStdString() + ": " +
                             folder_.errorString().toStdString());
  }
  files_ = WritePhoneMemory(MemoryFolder());
  WriteUploadSamples(UploadFolder());

  sim::PhoneSimOptions options;
  options.root = MemoryFolder().toStdString();
  options.modelLine = kModelLine;
  phone_ = std::make_unique<sim::PhoneSim>(options);
  phone_->SetLinkPace(kLineBaud, kThinking);
  portMap_ = MakeUsbModemPortMap(Folder(), QString::fromStdString(phone_->SlavePath()));
}

// The phone stops (and lets go of its pseudo-terminal) before its folder goes.
DemoPhone::~DemoPhone() { phone_.reset(); }

QString DemoPhone::MemoryFolder() const { return folder_.filePath(QStringLiteral("phone")); }

QString DemoPhone::UploadFolder() const { return folder_.filePath(QStringLiteral("To the phone")); }

}  // namespace telefilo::demo
