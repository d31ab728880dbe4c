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
    for (const QString &f : files)
        out << f.mid(10, f.size() - 13);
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
    if (own->load(wanted, QStringLiteral("zovi-chat"), QStringLiteral("_"), kFolder)) {
        const QLocale words(own->language());
        // The wanted locale keeps its country's forms when it speaks that language.
        chosen = wanted.language() == words.language() ? wanted : words;
        QCoreApplication::installTranslator(own);
        auto *qt = new QTranslator(&app);
        qt->setObjectName(kTag);
        if (qt->load(chosen, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
        else
            delete qt;
    } else {
        delete own;
        chosen = wanted.language() == QLocale::English ? wanted : QLocale::c();
    }
    QLocale::setDefault(chosen);
    return chosen;
}
} // namespace translations
