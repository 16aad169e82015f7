// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QTextDocument>

namespace telefilo {

// A tool tip that shows `text` as it is. Qt reads a tool tip that looks like
// markup as rich text, so such a text goes in as escaped rich text; names from
// the phone or the disk may well look like markup.
inline QString PlainToolTip(const QString& text) {
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap) : text;
}

}  // namespace telefilo
