/*
 * Builds the real main window and the windows opened from it under several locales, and checks
 * their words, dates and accelerators. Scene sets up two peers on an in-memory network with a
 * fixed clock; its texts() flattens the shown windows into pairs of place and text, which
 * leavesNothingEnglish compares between an English and a translated run, index by index. That
 * comparison holds only while neither the order of the windows nor the place names depend on the
 * language. Each test installs its locale before it builds the Scene it checks, and cleanup() puts
 * the C locale back afterwards.
 */
#include "chat/privatechats.h"
#include "chat/privatewindows.h"
#include "contacts/mainwindow.h"
#include "controls.h"
#include "core/translations.h"
#include "memorynetwork.h"
#include "peer/peer.h"
#include "standard/standardwindows.h"
#include "testenv.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextBlock>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {
const QString kMe = QStringLiteral("10.0.0.1");
const QString kBob = QStringLiteral("10.0.0.2");
const QString kAaron = QStringLiteral("10.0.0.3");

// Texts a translation may leave as they are, each for a reason.
using Same = QMap<QString, QString>;
// The key must be the whole text as shown, since it is looked up as it stands; the value is the
// reason, which no test reads.
const Same kSameInGerman{
    {"OK", "the same word"},
    {"Status", "the same word"},
    {"Status: ONLINE", "the same words"},
    {"Avatar", "the same word"},
    {"Online", "the same word"},
    {"ONLINE", "the same word"},
    {"Version 1.2.1208", "the same word and a number"},
    {"x", "the close box's symbol"},
    // The standard invitation is what the contact reads: a wire text.
    {"alice wants you to join him in ZOVI-Chat", "the text the contact reads"},
};
const Same kSameInFrench{
    {"OK", "the same word"},
    {"Avatar", "the same word"},
    {"Avatars", "the same word"},
    {"Contacts", "the same word"},
    {"Conversation", "the same word"},
    {"Invisible", "the same word"},
    {"Invitations", "the same word"},
    {"Message", "the same word"},
    {"minute(s)", "the same word"},
    {"Participants", "the same word"},
    {"Version 1.2.1208", "the same word and a number"},
    {"alice wants you to join him in ZOVI-Chat", "the text the contact reads"},
};

// What is a name, not a word: the fixture's people and hosts and the program's name.
bool onlyNames(QString text)
{
    for (const char *name :
         {"ZOVI-Chat", "ZOVIChat", "alice", "bob", "aaron", "ws-bob", "ws-aaron", "ws-alice"})
        text.remove(QLatin1String(name));
    for (const QChar c : text)
        if (c.isLetter())
            return false;
    return true;
}

// One text and the place it was found. The place is what pairs an English entry with its
// translation, so it is built from class names, object names and indexes, never from captions.
struct Text
{
    QString where;
    QString text;
};

// Empty texts are dropped, so a text that is empty in one language only makes the lists differ in
// length, which leavesNothingEnglish catches.
void add(QList<Text> &out, const QString &where, const QString &text)
{
    if (!text.isEmpty())
        out.push_back({where, text});
}

// A tree view named ListView1 becomes QTreeView"ListView1". Neither part is translated, so the
// result can serve as a sort key and for matching across languages.
QString nameOf(const QObject *o)
{
    return QLatin1String(o->metaObject()->className()) + QLatin1Char('"') + o->objectName() +
           QLatin1Char('"');
}

// Every text a person may see or hear of a window: captions, tooltips, accessible names,
// menus, buttons, labels, frames, tabs, list entries, headers, fields.
void collect(QWidget *window, QList<Text> &out)
{
    // findChildren leaves out the window itself, so it is put in first. The search is recursive: a
    // dialog that is a child of the main window is met under both, and the window's name at the
    // front of the place tells the two apart.
    QList<QObject *> all{window};
    all += window->findChildren<QObject *>();
    for (QObject *o : all) {
        if (o->objectName().startsWith(QLatin1String("qt_")))
            continue; // Qt's own parts, which Qt's translation covers
        const QString at = nameOf(window) + QLatin1Char('/') + nameOf(o);
        if (auto *a = qobject_cast<QAction *>(o)) {
            // An action without a tooltip of its own reports one made from its text, so a single
            // caption can give two entries. Actions are no widgets, hence the early continue.
            if (!a->isSeparator()) {
                add(out, at + QLatin1String(" text"), a->text());
                add(out, at + QLatin1String(" toolTip"), a->toolTip());
            }
            continue;
        }
        auto *w = qobject_cast<QWidget *>(o);
        if (!w)
            continue;
        if (w->isWindow())
            add(out, at + QLatin1String(" title"), w->windowTitle());
        add(out, at + QLatin1String(" toolTip"), w->toolTip());
        add(out, at + QLatin1String(" accessibleName"), w->accessibleName());
        add(out, at + QLatin1String(" accessibleDescription"), w->accessibleDescription());
        if (auto *m = qobject_cast<QMenu *>(w))
            add(out, at + QLatin1String(" title"), m->title());
        if (auto *b = qobject_cast<QAbstractButton *>(w))
            add(out, at + QLatin1String(" text"), b->text());
        if (auto *l = qobject_cast<QLabel *>(w))
            add(out, at + QLatin1String(" text"), l->text());
        if (auto *g = qobject_cast<QGroupBox *>(w))
            add(out, at + QLatin1String(" title"), g->title());
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            add(out, at + QLatin1String(" text"), e->text());
            add(out, at + QLatin1String(" placeholder"), e->placeholderText());
        }
        if (auto *t = qobject_cast<QTabBar *>(w))
            for (int i = 0; i < t->count(); ++i)
                add(out, at + QStringLiteral(" tab %1").arg(i), t->tabText(i));
        if (auto *c = qobject_cast<QComboBox *>(w))
            for (int i = 0; i < c->count(); ++i)
                add(out, at + QStringLiteral(" item %1").arg(i), c->itemText(i));
        // Only the column headers are read, not the cells. A view may have no model yet, so that
        // is tested first.
        if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model())
            for (int i = 0; i < v->model()->columnCount(); ++i)
                add(out, at + QStringLiteral(" header %1").arg(i),
                    v->model()->headerData(i, Qt::Horizontal).toString());
        // Just the first line is taken; the rest of a long text, such as later log lines, is not
        // compared.
        if (auto *p = qobject_cast<QPlainTextEdit *>(w))
            add(out, at + QLatin1String(" first line"), p->document()->firstBlock().text());
    }
}

// The accelerator letter of a text, or nothing.
QChar mnemonic(const QString &text)
{
    // "&&" stands for a plain ampersand, so the search jumps over both characters. In "Save &&
    // &Exit" the pair at 5 is skipped, the search goes on from 7, finds the ampersand at 8 and
    // returns 'e'. An ampersand at the very end ends the loop.
    for (qsizetype i = text.indexOf(u'&'); i >= 0 && i + 1 < text.size();
         i = text.indexOf(u'&', i + 2))
        if (text.at(i + 1) != u'&')
            return text.at(i + 1).toLower();
    // A null QChar, which callers test with isNull().
    return {};
}

// Alice's main window with bob on line and aaron stored, her private window with bob, and
// every window the main window's menus open.
struct Scene
{
    // The time is fixed because it appears in the expected log lines. The order of the members
    // matters: they are destroyed from the last to the first, so the window goes before the peers
    // it was built on, and the network before its clock.
    ManualClock clock{QDateTime(QDate(2026, 12, 19), QTime(7, 31, 47))};
    InMemoryNetwork net{clock};
    NetPeer me{net, kMe, "alice"};
    NetPeer bob{net, kBob, "bob"};
    std::unique_ptr<MainWindow> win;

    Scene()
    {
        // The contacts are stored before anything is loaded or built. No peer exists at aaron's
        // address, so nothing answers for him and he stays a stored contact only.
        me.storeContact(kBob, "ws-bob", "bob");
        me.storeContact(kAaron, "ws-aaron", "aaron");
        bob.storeContact(kMe, "ws-alice", "alice");
        bob.load();
        win = zovi::buildMainWindow(me.peer, me.features);
        win->load();
        net.deliverAll();
        me.presence.endScan();
        bob.presence.endScan();
        win->show();
        win->flushLog(); // a burst of lines waits for the event loop
    }
    ~Scene()
    {
        // This runs before the members are destroyed, so win can still be compared. Windows left
        // open would turn up in the next Scene, because windows() looks at the whole application.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w != win.get() && w->isVisible())
                w->close();
    }
    void openEverything()
    {
        me.chats.open(kBob);
        // The contact's commands act on the current row: bob, on line, sorts first.
        auto *list = control<QTreeView>(win.get(), "ListView1");
        list->setCurrentIndex(list->model()->index(0, 0));
        // Each trigger must return with its window still open, or the loop would stop there. These
        // ten, the private window and the main window make the twelve that leavesNothingEnglish
        // lists.
        for (const char *name :
             {"mnuNetworkscan", "mnuAddUser", "mnuToolsOptions", "mnuHistory", "mnushowinvitations",
              "mnuHelpAbout", "mnuTOTD", "mnuCreateNewConf", "mnusendcontacts", "mnuinviteuser"})
            control<QAction>(win.get(), QLatin1String(name))->trigger();
    }
    // The shown windows in an order that does not depend on the language.
    QList<QWidget *> windows() const
    {
        QList<QWidget *> out;
        // Menus are top-level widgets too, but they are read as children of their windows.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu *>(w))
                out << w;
        std::sort(out.begin(), out.end(),
                  [](QWidget *a, QWidget *b) { return nameOf(a) < nameOf(b); });
        return out;
    }
    QList<Text> texts() const
    {
        QList<Text> out;
        for (QWidget *w : windows())
            collect(w, out);
        return out;
    }
};
} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every data row. The French row of leavesNothingEnglish needs it:
    // its first Scene must be English again after the German row.
    void cleanup() { translations::install(*qApp, QLocale::c()); }
    void wordsAndDatesShareTheLocale_data();
    void wordsAndDatesShareTheLocale();
    void leavesNothingEnglish_data() { languages(); }
    void leavesNothingEnglish();
    void acceleratorsDoNotClash_data() { languages(); }
    void acceleratorsDoNotClash();

private:
    static void languages();
};

void TestTranslations::wordsAndDatesShareTheLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("busy"); // bob's change of state in alice's log
    QTest::addColumn<QString>("qtYes"); // one of Qt's own buttons
    // The expected lines follow from Scene's clock, 19 December 2026, 07:31:47: the header shows
    // the seconds, the line about bob does not.
    const QString english =
        QString::fromUtf8("« ZOVI-Chat [today:19 Dec 2026 - now:07:31:47] Ready »");
    const QString englishBusy = "--- 19 Dec 2026 @ 07:31 - bob changed his state to 'BUSY'  ---";
    const QString german =
        QString::fromUtf8("« ZOVI-Chat [heute:19. Dez. 2026 - jetzt:07:31:47] Bereit »");
    const QString germanBusy = QString::fromUtf8(
        "--- 19. Dez. 2026 @ 07:31 - bob hat den Status auf 'BESCHÄFTIGT' geändert  ---");
    QTest::newRow("C") << "C" << english << englishBusy << "&Yes";
    QTest::newRow("no translation: English words, English dates")
        << "es_ES" << english << englishBusy << "&Yes";
    QTest::newRow("English keeps its country's forms")
        << "en_GB" << QString::fromUtf8("« ZOVI-Chat [today:19/12/2026 - now:07:31:47] Ready »")
        << "--- 19/12/2026 @ 07:31 - bob changed his state to 'BUSY'  ---"
        << "&Yes";
    QTest::newRow("German") << "de_DE" << german << germanBusy << "&Ja";
    // The same strings as for de_DE: the country changes neither the words nor the form of the
    // date here.
    QTest::newRow("German of another country") << "de_CH" << german << germanBusy << "&Ja";
    // French puts a no-break space before a colon and inside the guillemets.
    QTest::newRow("French")
        << "fr_FR"
        << QString::fromUtf8("«\u00a0ZOVI-Chat [aujourd'hui\u00a0: 19 déc. 2026 - "
                             "maintenant\u00a0: 07:31:47] Prêt\u00a0»")
        << QString::fromUtf8("--- 19 déc. 2026 @ 07:31 - bob a changé son statut en "
                             "«\u00a0OCCUPÉ\u00a0»  ---")
        << "&Oui";
}

void TestTranslations::wordsAndDatesShareTheLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, header);
    QFETCH(QString, busy);
    QFETCH(QString, qtYes);
    // install() returns the locale it settled on, which need not be the one asked for, as the
    // es_ES row shows. The default QLocale must agree with it, or dates and words would part ways.
    const QLocale chosen = translations::install(*qApp, QLocale(locale));
    QCOMPARE(QLocale().name(), chosen.name());
    Scene s;
    auto *log = control<QPlainTextEdit>(s.win.get(), "outtext");
    QCOMPARE(log->document()->firstBlock().text(), header);
    s.bob.presence.changeState("BUSY", QString(), false);
    // The steps carry the change from bob to alice's log in order: his sends go out, the network
    // delivers them, and the flush writes lines that would otherwise wait for the event loop.
    s.bob.drainPaced();
    s.net.deliverAll();
    s.win->flushLog();
    // The line about bob is expected in the block before the last one.
    QCOMPARE(log->document()->lastBlock().previous().text(), busy);
    // translate() gives back the source text when no catalogue has it, which is why the English
    // rows expect "&Yes".
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), qtYes);
}

// Each translated language, with what it may leave as it is.
void TestTranslations::languages()
{
    // Both language tests share these rows; acceleratorsDoNotClash leaves the "same" column
    // unread.
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<Same>("same");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << kSameInGerman;
    QTest::newRow("French") << QLocale(QLocale::French, QLocale::France) << kSameInFrench;
}

void TestTranslations::leavesNothingEnglish()
{
    QFETCH(QLocale, locale);
    // The alias is needed: the comma in QMap<QString, QString> would split the macro's arguments.
    QFETCH(Same, same);
    QList<Text> english;
    {
        // The braces end the English Scene before the language changes, so that its windows do not
        // mix with the translated ones.
        Scene s;
        s.openEverything();
        english = s.texts();
    }
    // Only the language part counts: "de_DE" gives "de".
    QVERIFY(translations::available().contains(locale.name().left(2)));
    translations::install(*qApp, locale);
    Scene s;
    s.openEverything();
    const QList<Text> translated = s.texts();
    QStringList shown;
    for (QWidget *w : s.windows())
        shown << QLatin1String(w->metaObject()->className());
    QCOMPARE(shown,
             QStringList({"AboutBox", "AddUserDialog", "ConferenceWindow", "HistoryWindow",
                          "InvitationsWindow", "InviteDialog", "MainWindow", "NetworkScanDialog",
                          "OptionsDialog", "PrivateWindow", "SendContactsDialog", "TipWindow"}));
    // Two nearly empty lists would agree with each other, so a minimum size is asked for.
    QVERIFY(english.size() > 200); // the windows were all there
    // Equal sizes are checked first because the loop indexes both lists with one counter.
    QCOMPARE(translated.size(), english.size());
    QStringList left;
    for (qsizetype i = 0; i < english.size(); ++i) {
        QCOMPARE(translated[i].where, english[i].where);
        const QString &en = english[i].text;
        // An unchanged text is reported unless it is made of names or listed with a reason. All of
        // them are gathered, so one run shows the whole list.
        if (translated[i].text == en && !onlyNames(en) && !same.contains(en))
            left << english[i].where + QLatin1String(": ") + en;
    }
    QVERIFY2(left.isEmpty(), qPrintable(QLatin1String("left in English:\n") + left.join('\n')));
}

void TestTranslations::acceleratorsDoNotClash()
{
    QFETCH(QLocale, locale);
    translations::install(*qApp, locale);
    Scene s;
    s.openEverything();
    QStringList clashes;
    auto check = [&clashes](const QString &where, const QStringList &texts) {
        QMap<QChar, QString> seen;
        for (const QString &t : texts) {
            const QChar m = mnemonic(t);
            if (m.isNull())
                continue;
            if (seen.contains(m))
                clashes << where + QLatin1String(": ") + seen[m] + QLatin1String(" / ") + t;
            // insert() replaces the earlier text, so a third one is reported against the second:
            // "&Save", "&Send", "&Stop" give Save / Send and Send / Stop.
            seen.insert(m, t);
        }
    };
    QStringList bar; // the menu titles and the main window's own controls share Alt
    for (QAction *a : s.win->menuBar()->actions())
        bar << a->text();
    for (QWidget *w : s.windows()) {
        QStringList own;
        // A dialog's controls are the dialog's, though it is the main window's child.
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
            if (b->window() == w && b->isVisibleTo(w))
                own << b->text();
        // An ampersand in a label works as an accelerator only when the label has a buddy.
        for (QLabel *l : w->findChildren<QLabel *>())
            if (l->window() == w && l->buddy())
                own << l->text();
        check(nameOf(w), w == s.win.get() ? own + bar : own);
        // Entries compete only within their own menu, so each menu gets a check of its own.
        for (QMenu *m : w->findChildren<QMenu *>()) {
            if (!m->parentWidget() || m->parentWidget()->window() != w)
                continue;
            QStringList entries;
            for (QAction *a : m->actions())
                entries << a->text();
            check(nameOf(m), entries);
        }
    }
    QVERIFY2(clashes.isEmpty(), qPrintable(clashes.join('\n')));
}

int main(int argc, char **argv)
{
    // Comes first, ahead of the application object and the peers, which may use those folders once
    // they are built.
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestTranslations t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_translations.moc"
