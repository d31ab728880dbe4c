#pragma once

#include <QString>

// Menu entries and the captions of buttons, check boxes, group boxes and tabs take an
// "&" as the mark of a shortcut key: a peer's "R&D Team" would read "RD Team" there.
namespace caption {
// The text with every "&" doubled: shown as written, and claiming no shortcut key.
QString literal(const QString &text);
} // namespace caption
