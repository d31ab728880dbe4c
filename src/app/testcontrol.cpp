/*
 * Acts out commands written to a named pipe on the program's own windows. A notifier on the pipe
 * wakes readable(), which gathers bytes in m_buffer, cuts out whole lines and queues each one for
 * run(). There the start of the line picks the branch, and shown() finds widgets by object name
 * among the visible windows. A line that matches no command, or names a widget that is not found,
 * is dropped without a reply.
 */
#include "app/testcontrol.h"

#include "contacts/mainwindow.h"
#include "exchange/contactexchange.h"
#include "peer/peer.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSocketNotifier>
#include <QTextEdit>
#include <QTreeWidget>

#include <fcntl.h>
#include <unistd.h>

// The window and the exchange are kept by reference, so both must outlive this object.
TestControl::TestControl(MainWindow &window, ContactExchange &exchange, const QString &fifoPath,
                         QObject *parent)
    : QObject(parent), m_window(window), m_exchange(exchange)
{
    // Read and write, so that the pipe never reads as closed between two writers.
    m_fd = ::open(QFile::encodeName(fifoPath).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // If the pipe cannot be opened, the object stays idle: there is no notifier, and m_fd is still
    // negative, so the destructor closes nothing.
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TestControl::readable);
}

TestControl::~TestControl()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void TestControl::readable()
{
    char buf[512];
    ssize_t n;
    // O_NONBLOCK makes the read on an empty pipe return -1 instead of waiting, which ends the
    // loop.
    while ((n = ::read(m_fd, buf, sizeof buf)) > 0)
        m_buffer.append(buf, int(n));
    int nl;
    // An unfinished line stays in m_buffer for the next wake-up: "show\nresc" queues "show" and
    // keeps "resc" until its newline comes.
    while ((nl = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(nl).trimmed();
        m_buffer.remove(0, nl + 1);
        // From the event loop, not from inside the notifier: a command may open a modal
        // dialog, and the next commands must still arrive while it is open.
        QMetaObject::invokeMethod(
            this, [this, line] { run(line); }, Qt::QueuedConnection);
    }
}

void TestControl::run(const QByteArray &line)
{
    if (line.startsWith("status ")) {
        bool ok = false;
        const int index = line.mid(7).toInt(&ok);
        auto *combo = m_window.findChild<QComboBox *>(QStringLiteral("ImageCombo1"));
        if (combo && ok && index >= 0 && index < combo->count()) {
            // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the
            // user, so it is emitted by hand.
            combo->setCurrentIndex(index);
            Q_EMIT combo->activated(index);
        }
    } else if (line == "rescan") {
        auto *rescan = m_window.findChild<QPushButton *>(QStringLiteral("RescanBtn"));
        if (rescan && rescan->isEnabled())
            rescan->click();
    } else if (line == "show") {
        m_window.showIfTitled(m_window.windowTitle());
    } else if (line == "log on") {
        // Set rather than toggled, so a second "log on" does not switch it off again.
        if (auto *a = m_window.findChild<QAction *>(QStringLiteral("mnuLogWindow")))
            a->setChecked(true);
    } else if (line == "exit") {
        m_window.exit();
    } else if (line.startsWith("chat ")) {
        Q_EMIT m_window.privateChatRequested(QString::fromLatin1(line.mid(5)));
    } else if (line.startsWith("trigger ")) {
        if (auto *a = m_window.findChild<QAction *>(QString::fromLatin1(line.mid(8))))
            a->trigger();
    } else if (line.startsWith("click ")) {
        if (auto *b = shown<QAbstractButton>(QString::fromLatin1(line.mid(6))))
            b->click();
    } else if (line.startsWith("text ")) {
        const QList<QByteArray> parts = line.mid(5).split(' ');
        // The value is cut from the whole line, not taken from the split, so its inner spaces
        // survive: "text Foo a b" is cut at 5 + 3 + 1 = 9 and gives "a b". Without a value the
        // text is empty and the box is cleared.
        const QString text = QString::fromLocal8Bit(line.mid(5 + parts.value(0).size() + 1));
        // A visible line edit wins. Failing that, every writable plain text box of that name in a
        // visible window gets the text, not just the first.
        if (auto *e = shown<QLineEdit>(QString::fromLatin1(parts.value(0))))
            e->setText(text);
        else // a box one may type in: the tip of the day has a read-only one of that name
            for (QWidget *top : QApplication::topLevelWidgets())
                for (auto *box :
                     top->findChildren<QPlainTextEdit *>(QString::fromLatin1(parts.value(0))))
                    if (top->isVisible() && !box->isReadOnly())
                        box->setPlainText(text);
    } else if (line.startsWith("press ")) {
        const QList<QByteArray> parts = line.mid(6).split(' ');
        if (QWidget *w = shown<QWidget>(QString::fromLatin1(parts.value(0)))) {
            // Coordinates are relative to the widget; a missing or unreadable one becomes 0.
            const QPointF at(parts.value(1).toInt(), parts.value(2).toInt());
            QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            // sendEvent() returns only when the widget has handled the event, so the release
            // follows a finished press.
            QApplication::sendEvent(w, &press);
            // The buttons argument tells what is still held after the event: the left one in the
            // press, none in the release.
            QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(w, &release);
        }
    } else if (line.startsWith("invite ")) {
        const QList<QByteArray> parts = line.mid(7).split(' ');
        const int n = parts.value(0).toInt();
        // toInt() gives 0 for anything but a number, which the range test refuses. A doubled space
        // makes a third part and is refused too.
        if (n >= 1 && n <= 5 && parts.size() == 2)
            Q_EMIT m_window.conferenceInviteRequested(n, QString::fromLatin1(parts.at(1)));
    } else if (line.startsWith("select ")) {
        const QList<QByteArray> parts = line.mid(7).split(' ');
        if (auto *list = shown<QTreeWidget>(QString::fromLatin1(parts.value(0))))
            if (QTreeWidgetItem *item = list->topLevelItem(parts.value(1).toInt())) {
                // Making an item current does not emit itemClicked(), so the click is emitted
                // separately, for column 0.
                list->setCurrentItem(item);
                Q_EMIT list->itemClicked(item, 0);
            }
    } else if (line.startsWith("dump ")) {
        const QList<QByteArray> parts = line.mid(5).split(' ');
        if (auto *top = shown<QWidget>(QString::fromLatin1(parts.value(0))))
            if (auto *text = top->findChild<QTextEdit *>(QStringLiteral("outtext"))) {
                // QSaveFile puts the file in place only at commit(), so a script waiting for it
                // never reads half a transcript. The path is the rest of the line and may hold
                // spaces.
                QSaveFile f(QString::fromLocal8Bit(line.mid(5 + parts.value(0).size() + 1)));
                if (f.open(QIODevice::WriteOnly)) {
                    f.write(text->toPlainText().toUtf8());
                    f.commit();
                }
            }
    } else if (line.startsWith("contacts ")) {
        QSaveFile f(QString::fromLocal8Bit(line.mid(9)));
        if (f.open(QIODevice::WriteOnly)) {
            const ContactList &list = m_window.peer().contacts();
            // With the nickname last, spaces in it do not shift the fields before it.
            for (int i = 0; i < list.count(); ++i)
                f.write((list.at(i).tag + QLatin1Char(' ') + list.at(i).iconName() +
                         QLatin1Char(' ') + list.at(i).nickname + QLatin1Char('\n'))
                            .toUtf8());
            f.commit();
        }
    } else if (line.startsWith("scan ")) {
        m_exchange.scan(QString::fromLatin1(line.mid(5)));
    } else if (line == "accept") {
        // Without a modal dialog the cast gives null and nothing happens.
        if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
            d->accept();
    }
}

template <class T> T *TestControl::shown(const QString &name) const
{
    // The modal dialog in front first: its buttons are the ones a user could reach.
    QWidgetList windows = QApplication::topLevelWidgets();
    if (QWidget *modal = QApplication::activeModalWidget())
        windows.prepend(modal);
    for (QWidget *top : windows) {
        if (!top->isVisible())
            continue;
        // findChildren() looks only below a window, so the window itself is tested first; "dump"
        // names one directly.
        if (top->objectName() == name)
            if (auto *t = qobject_cast<T *>(top))
                return t;
        // Hidden children of the same name, such as those on a tab page not in front, are passed
        // over.
        for (T *t : top->findChildren<T *>(name))
            if (t->isVisible())
                return t;
    }
    return nullptr;
}
