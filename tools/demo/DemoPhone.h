// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>

#include "DemoPortMap.h"

namespace telefilo::sim {
class PhoneSim;
}

namespace telefilo::demo {

// The demo phone: the simulated phone running in this process on a
// pseudo-terminal, serving sample media from a fresh temporary folder, with
// a port map in which its port is a USB modem. Everything lives in that
// folder and goes with this object; nothing else on the computer is touched.
//
//   <folder>/phone          the phone's memory
//   <folder>/To the phone   a few files to try an upload with
//   <folder>/sys, /dev      the port map
class DemoPhone {
 public:
  // The model line the phone gives: a model with a short pause between steps.
  static inline const std::string kModelLine = "+GMM: \"MODEL=V600\"";
  // The pace of a phone of that age on its USB cable: about 90 kB/s, a few
  // milliseconds of thinking per answer.
  static constexpr int kLineBaud = 921600;
  static constexpr std::chrono::microseconds kThinking{5000};

  // Throws std::runtime_error (or std::system_error from the pseudo-terminal)
  // with a text that says what failed.
  DemoPhone();
  ~DemoPhone();

  DemoPhone(const DemoPhone&) = delete;
  DemoPhone& operator=(const DemoPhone&) = delete;

  QString Folder() const { return folder_.path(); }
  QString MemoryFolder() const;
  QString UploadFolder() const;
  const DemoPortMap& PortMap() const { return portMap_; }
  // The sample files in the phone's memory, relative to MemoryFolder().
  const QStringList& Files() const { return files_; }
  sim::PhoneSim& Phone() { return *phone_; }

 private:
  QTemporaryDir folder_;
  QStringList files_;
  std::unique_ptr<sim::PhoneSim> phone_;
  DemoPortMap portMap_;
};

}  // namespace telefilo::demo
