// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <vector>

// A small reader and evaluator of udev rule files, enough to check what a
// rule file does to a given device: the keys and operators of udev(7),
// GOTO and LABEL, and the rule that every parent key of one rule (ATTRS,
// SUBSYSTEMS, KERNELS, DRIVERS) must match one and the same device of the
// chain.

struct UdevKey {
  QString name;       // ACTION, ATTRS, ENV, ...
  QString attribute;  // what stands in braces, if anything
  QString op;         // ==, !=, =, +=, -=, :=
  QString value;
};

struct UdevRule {
  int line = 0;
  std::vector<UdevKey> keys;
};

struct UdevFile {
  std::vector<UdevRule> rules;
  QStringList errors;  // "line N: what is wrong"
};

UdevFile ParseUdevRules(const QString& text);

// One device of the chain, the device itself first, then its parents.
struct UdevDevice {
  QString subsystem;
  QString kernel;
  QString driver;
  QMap<QString, QString> attributes;
};

struct UdevOutcome {
  QMap<QString, QString> environment;
  QStringList tags;
};

// Runs the rules for an event of `action` on chain.front().
UdevOutcome EvaluateUdevRules(const UdevFile& file, const QString& action,
                              const std::vector<UdevDevice>& chain);
