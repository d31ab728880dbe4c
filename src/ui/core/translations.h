#pragma once

#include <QLocale>

class QCoreApplication;

namespace translations {
// Installs the program's translation and Qt's own for the first of the locale's languages
// that the program has words for, and makes QLocale() (dates and times) that same
// language, so words and dates never mix. Without a translation the words stay English and
// so do the dates: the locale itself when it is an English one, else the C locale.
// Replaces what an earlier call installed. Returns the locale now in use.
QLocale install(QCoreApplication &app, const QLocale &wanted);
// The languages the program has words for ("de", "fr"); a file still empty does not count.
QStringList available();
} // namespace translations
