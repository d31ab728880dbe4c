/*
 * Picks the interface language from the translation files in the program's resources and keeps
 * words and default locale in step. install() first clears the translators of an earlier call,
 * then walks the preferred languages and sets the default locale last. The translators are
 * children of the application and are found again by their shared object name, so no other record
 * of them is kept.
 */
#include "core/translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace {
const QString kFolder = QStringLiteral(":/i18n");
const QString kTag = QStringLiteral("zovi-translation");
} // namespace

namespace translations {
QStringList available()
{
    QStringList out;
    const QStringList files =
        QDir(kFolder).entryList({QStringLiteral("zovi-chat_*.qm")}, QDir::Files, QDir::Name);
    for (const QString &f : files) {
        QTranslator t;
        // The prefix "zovi-chat_" has 10 characters and ".qm" has 3: "zovi-chat_de.qm" has 15, so
        // 2 are taken from position 10, giving "de".
        if (t.load(f, kFolder) && !t.isEmpty())
            out << f.mid(10, f.size() - 13);
    }
    return out;
}

QLocale install(QCoreApplication &app, const QLocale &wanted)
{
    for (QTranslator *old : app.findChildren<QTranslator *>(kTag, Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }

    auto *own = new QTranslator(&app);
    own->setObjectName(kTag);
    QLocale chosen;
    bool found = false;
    // In the order of preference (LANGUAGE=fr:de); a language whose file holds no words yet
    // is passed over.
    for (const QString &ui : wanted.uiLanguages()) {
        // A name QLocale does not know becomes the C locale and is skipped below. load() also
        // tries shorter names, so "de-AT" can be served by a file for "de".
        const QLocale words(ui);
        if (words.language() == QLocale::C ||
            !own->load(words, QStringLiteral("zovi-chat"), QStringLiteral("_"), kFolder) ||
            own->isEmpty())
            continue;
        // The wanted locale keeps its country's forms when it speaks that language.
        chosen = wanted.language() == words.language() ? wanted : words;
        found = true;
        break;
    }
    if (found) {
        QCoreApplication::installTranslator(own);
        // Qt's own texts are optional: if their file does not load, the program's translation
        // stays installed regardless.
        auto *qt = new QTranslator(&app);
        qt->setObjectName(kTag);
        if (qt->load(chosen, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
        else
            delete qt;
    } else {
        delete own;
        // With no file matching, en_GB stays en_GB, while ja_JP becomes the C locale.
        chosen = wanted.language() == QLocale::English ? wanted : QLocale::c();
    }
    QLocale::setDefault(chosen);
    return chosen;
}
} // namespace translations
