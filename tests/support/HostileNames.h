// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// File names that try to be more than text: markup that a label would render
// (and an image it would load), placeholders that a message would fill in,
// and control characters that a terminal would obey.
struct HostileName {
  const char* what;
  QString name;
  QString cliText;  // as telefilo-cli writes it
};

inline const QList<HostileName>& HostileNames() {
  static const QList<HostileName> names = {
      {"markup", QStringLiteral("<b>x</b>.jpg"), QStringLiteral("<b>x</b>.jpg")},
      {"image", QStringLiteral("<img src=\"file:%2Fdev%2Fzero\">.jpg"),
       QStringLiteral("<img src=\"file:%2Fdev%2Fzero\">.jpg")},
      {"placeholders", QStringLiteral("%1%2.jpg"), QStringLiteral("%1%2.jpg")},
      {"C0 control", QStringLiteral("a\x01z.jpg"), QStringLiteral("a\\x01z.jpg")},
      {"terminal escapes", QStringLiteral("\x1b[2J\x1b[31mred.jpg"),
       QStringLiteral("\\x1b[2J\\x1b[31mred.jpg")},
      {"delete", QStringLiteral("del\x7f.jpg"), QStringLiteral("del\\x7f.jpg")},
      {"C1 control", QStringLiteral("c1") + QChar(0x9B) + QStringLiteral("2J.jpg"),
       QStringLiteral("c1\\x9b2J.jpg")},
  };
  return names;
}

// A name as an XML attribute value: markup characters as entities, control
// characters as character references.
inline std::string XmlAttributeText(const QString& name) {
  std::string out;
  for (QChar c : name) {
    const char16_t code = c.unicode();
    if (code == u'<') {
      out += "&lt;";
    } else if (code == u'>') {
      out += "&gt;";
    } else if (code == u'&') {
      out += "&amp;";
    } else if (code == u'"') {
      out += "&quot;";
    } else if (code < 0x20 || code == 0x7F) {
      out += "&#" + std::to_string(code) + ";";
    } else {
      out += QString(c).toStdString();
    }
  }
  return out;
}

// The phone's two answers to a folder listing of `files` (name and size):
// one data packet holding the whole listing, then the final answer to the
// GET-continue. Faults of kind Raw send them.
inline std::vector<std::vector<uint8_t>> ListingAnswers(
    const QList<std::pair<QString, qint64>>& files) {
  std::string listing = "<?xml version=\"1.0\"?><folder-listing><parent-folder/>";
  for (const auto& [name, size] : files) {
    listing += "<file name=\"" + XmlAttributeText(name) + "\" size=\"" + std::to_string(size) +
               "\" type=\"image/jpeg\" modified=\"20240305T100000Z\"/>";
  }
  listing += "</folder-listing>";
  std::vector<uint8_t> data(6 + listing.size());
  data[0] = 0x90;  // Continue, more to come
  data[3] = 0x48;  // Body
  std::copy(listing.begin(), listing.end(), data.begin() + 6);
  const auto put16 = [&data](std::size_t at, std::size_t value) {
    data[at] = static_cast<uint8_t>(value >> 8);
    data[at + 1] = static_cast<uint8_t>(value);
  };
  put16(1, data.size());
  put16(4, listing.size() + 3);
  return {data, {0xA0, 0x00, 0x03}};
}
