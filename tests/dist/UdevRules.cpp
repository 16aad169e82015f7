// SPDX-License-Identifier: GPL-3.0-or-later
#include "UdevRules.h"

#include <QRegularExpression>

namespace {

// Keys that only take == or !=; the next list holds keys that only take assignments, and kEither
// holds keys that take both. A key in none of the three lists is reported as unknown.
const QStringList kMatchOnly = {"ACTION",     "DEVPATH", "KERNEL",  "KERNELS", "SUBSYSTEM",
                                "SUBSYSTEMS", "DRIVER",  "DRIVERS", "ATTRS",   "TAGS"};
const QStringList kAssignOnly = {"GOTO",    "LABEL", "OWNER", "GROUP",   "MODE",
                                 "SYMLINK", "NAME",  "RUN",   "OPTIONS", "IMPORT"};
const QStringList kEither = {"ENV", "TAG", "ATTR"};
// ATTRS, ATTR and ENV need a non-empty name in braces, and IMPORT and RUN may have one. Every
// other key is reported if braces appear at all, even empty ones.
const QStringList kNeedsAttribute = {"ATTRS", "ATTR", "ENV"};
const QStringList kOptionalAttribute = {"IMPORT", "RUN"};
// All the parent keys of one rule are checked against a single device of the chain, never spread
// over several.
const QStringList kParentKeys = {"KERNELS", "SUBSYSTEMS", "DRIVERS", "ATTRS"};

bool IsMatch(const QString& op) { return op == "==" || op == "!="; }

// A udev pattern: shell glob with *, ? and [], alternatives separated by |.
bool PatternMatches(const QString& pattern, const QString& value) {
  // Each alternative is an anchored glob, so the whole value must match. For example,
  // "ttyACM*|ttyUSB*" accepts "ttyACM0" through its first alternative but rejects "xttyACM0".
  for (const QString& alternative : pattern.split('|')) {
    const QRegularExpression re(
        QRegularExpression::anchoredPattern(QRegularExpression::wildcardToRegularExpression(
            alternative, QRegularExpression::UnanchoredWildcardConversion)));
    if (re.match(value).hasMatch()) return true;
  }
  return false;
}

// An absent value never matches the pattern, so == fails and != holds. For example,
// ATTRS{idVendor}!="22b8" is met by a device that has no idVendor.
bool Compare(const UdevKey& key, const QString& actual, bool present = true) {
  const bool matches = present && PatternMatches(key.value, actual);
  return key.op == "==" ? matches : !matches;
}

// Non-parent keys are skipped, so a rule without parent keys is met by any device.
bool DeviceMatchesParentKeys(const UdevRule& rule, const UdevDevice& device) {
  for (const UdevKey& key : rule.keys) {
    if (!kParentKeys.contains(key.name)) continue;
    bool ok = true;
    if (key.name == "KERNELS") ok = Compare(key, device.kernel);
    if (key.name == "SUBSYSTEMS") ok = Compare(key, device.subsystem);
    if (key.name == "DRIVERS") ok = Compare(key, device.driver);
    if (key.name == "ATTRS") {
      ok = Compare(key, device.attributes.value(key.attribute),
                   device.attributes.contains(key.attribute));
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

UdevFile ParseUdevRules(const QString& text) {
  UdevFile file;
  const QStringList lines = text.split('\n');
  // Captures the name, an optional brace part, the operator and a quoted value, followed by a
  // comma or the end of the text. "==" is listed before "=", so a match is never read as an
  // assignment followed by "=". An unquoted value, or a missing comma between keys, fails the
  // whole rest of the text.
  static const QRegularExpression keyPattern(
      R"re(^\s*([A-Z_]+)(?:\{([^}]*)\})?\s*(==|!=|\+=|-=|:=|=)\s*"([^"]*)"\s*(,|$))re");
  QString pending;
  int startLine = 0;
  for (int i = 0; i < lines.size(); ++i) {
    QString line = lines[i];
    if (pending.isEmpty()) startLine = i + 1;
    if (line.endsWith('\\')) {
      pending += line.chopped(1);
      continue;
    }
    line = pending + line;
    pending.clear();
    const QString trimmed = line.trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith('#')) continue;

    UdevRule rule;
    rule.line = startLine;
    QString rest = trimmed;
    while (!rest.isEmpty()) {
      const QRegularExpressionMatch m = keyPattern.match(rest);
      // The unreadable rest is reported, but the keys read before it are still kept as a rule.
      if (!m.hasMatch()) {
        file.errors.append(QStringLiteral("line %1: cannot read \"%2\"").arg(startLine).arg(rest));
        break;
      }
      UdevKey key{m.captured(1), m.captured(2), m.captured(3), m.captured(4)};
      const QString where = QStringLiteral("line %1: %2").arg(startLine).arg(key.name);
      // Only the first error that fits a key is reported, and the key is kept either way.
      if (!kMatchOnly.contains(key.name) && !kAssignOnly.contains(key.name) &&
          !kEither.contains(key.name)) {
        file.errors.append(where + " is not a key udev knows");
      } else if (kMatchOnly.contains(key.name) && !IsMatch(key.op)) {
        file.errors.append(where + " can only be matched");
      } else if (kAssignOnly.contains(key.name) && IsMatch(key.op)) {
        file.errors.append(where + " can only be assigned");
      } else if (kNeedsAttribute.contains(key.name) && m.captured(2).isEmpty()) {
        file.errors.append(where + " needs {attribute}");
      } else if (!kNeedsAttribute.contains(key.name) && !kOptionalAttribute.contains(key.name) &&
                 !m.captured(2).isNull()) {
        file.errors.append(where + " takes no {attribute}");
      }
      rule.keys.push_back(key);
      rest = rest.mid(m.capturedLength()).trimmed();
    }
    file.rules.push_back(rule);
  }

  // Every GOTO needs its LABEL further down.
  for (std::size_t r = 0; r < file.rules.size(); ++r) {
    for (const UdevKey& key : file.rules[r].keys) {
      if (key.name != "GOTO") continue;
      bool found = false;
      // Only later rules are searched, so a LABEL in the same rule or an earlier one does not
      // count.
      for (std::size_t later = r + 1; later < file.rules.size() && !found; ++later) {
        for (const UdevKey& other : file.rules[later].keys) {
          found |= other.name == "LABEL" && other.value == key.value;
        }
      }
      if (!found) {
        file.errors.append(QStringLiteral("line %1: GOTO \"%2\" has no LABEL after it")
                               .arg(file.rules[r].line)
                               .arg(key.value));
      }
    }
  }
  return file;
}

UdevOutcome EvaluateUdevRules(const UdevFile& file, const QString& action,
                              const std::vector<UdevDevice>& chain) {
  UdevOutcome outcome;
  QString skipTo;
  for (const UdevRule& rule : file.rules) {
    // While a GOTO is pending, rules are skipped up to the first one carrying the LABEL. That rule
    // is then evaluated as usual.
    if (!skipTo.isEmpty()) {
      bool label = false;
      for (const UdevKey& key : rule.keys) label |= key.name == "LABEL" && key.value == skipTo;
      if (!label) continue;
      skipTo.clear();
    }
    // The chain must not be empty. ENV and TAG matches read what earlier rules have set so far.
    const UdevDevice& device = chain.front();
    bool matches = true;
    bool hasParentKeys = false;
    for (const UdevKey& key : rule.keys) {
      if (!IsMatch(key.op)) continue;
      if (key.name == "ACTION") matches &= Compare(key, action);
      if (key.name == "SUBSYSTEM") matches &= Compare(key, device.subsystem);
      if (key.name == "KERNEL") matches &= Compare(key, device.kernel);
      if (key.name == "DRIVER") matches &= Compare(key, device.driver);
      if (key.name == "ENV") {
        matches &= Compare(key, outcome.environment.value(key.attribute),
                           outcome.environment.contains(key.attribute));
      }
      if (key.name == "TAG" || key.name == "TAGS") {
        bool any = false;
        for (const QString& tag : outcome.tags) any |= PatternMatches(key.value, tag);
        matches &= key.op == "==" ? any : !any;
      }
      hasParentKeys |= kParentKeys.contains(key.name);
    }
    // For example, DRIVERS=="cdc_acm" with ATTRS{idVendor}=="22b8" fails on a phone's chain,
    // because the driver is on the interface and the vendor is on the USB device.
    if (matches && hasParentKeys) {
      bool anyDevice = false;
      for (const UdevDevice& candidate : chain)
        anyDevice |= DeviceMatchesParentKeys(rule, candidate);
      matches = anyDevice;
    }
    if (!matches) continue;
    for (const UdevKey& key : rule.keys) {
      if (IsMatch(key.op)) continue;
      // Every assignment operator, += included, overwrites the variable.
      if (key.name == "ENV") outcome.environment[key.attribute] = key.value;
      if (key.name == "TAG") {
        // -= removes the tag, = and := replace all tags, and += adds the tag only if it is absent.
        if (key.op == "-=") {
          outcome.tags.removeAll(key.value);
        } else {
          if (key.op != "+=") outcome.tags.clear();
          if (!outcome.tags.contains(key.value)) outcome.tags.append(key.value);
        }
      }
      // The skip begins with the next rule; later keys of this rule are still applied.
      if (key.name == "GOTO") skipTo = key.value;
    }
  }
  return outcome;
}
