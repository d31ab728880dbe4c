#include "contacts/mainwindow.h"
#include "controls.h"
#include "exchange/exchangedialogs.h"
#include "memorynetwork.h"
#include "standard/standardwindows.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>

namespace {
const QString kMe = QStringLiteral("127.0.0.2");
const QString kBob = QStringLiteral("127.0.0.3");

struct Desk
{
    ManualClock clock;
    InMemoryNetwork net{clock};
    NetPeer me{net, kMe, "me"};
    NetPeer bob{net, kBob, "bob"};
    ExchangeWindows windows{me.peer, me.exchange};
    QStringList confirmations;
    bool confirm = true;

    Desk()
    {
        me.storeContact(kBob, "ws-bob", "bob");
        me.storeContact("10.1.1.4", "ws-carol", "carol");
        me.storeContact("10.1.1.5", "ws-dan", "dan");
        me.storeContact("10.1.1.6", "ws-eve", "eve");
        me.storeContact("printer-pc", "ws-p", "old"); // an older run's row: never offered
        bob.storeContact(kMe, "ws-me", "me");
        me.load(false);
        bob.load(false);
        net.clearLog();
        windows.setConfirm([this](QWidget *, const QString &title, const QString &text) {
            confirmations << title + "|" + text;
            return confirm;
        });
    }
    QString message(QWidget *w)
    {
        auto boxes = w->findChildren<QMessageBox *>("AddUserMessage");
        return boxes.isEmpty() ? QString() : boxes.last()->text();
    }
};

QStringList names(QTreeWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->topLevelItemCount(); ++i)
        out << l->topLevelItem(i)->text(0);
    return out;
}
} // namespace

class TestExchangeDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void scanDialog();
    void addUserChecksInOrder_data();
    void addUserChecksInOrder();
    void addUserAdds();
    void addUserTakesOnlyAnotherHost_data();
    void addUserTakesOnlyAnotherHost();
    void removeAsksFirst();
    void removeTakesOnlyWhatIsStillOffline_data();
    void removeTakesOnlyWhatIsStillOffline();
    void removeManyAfterOneQuestion();
    void sendContactsEndToEnd();
    void menusOpenOneDialogEach();
};

void TestExchangeDialogs::scanDialog()
{
    Desk d;
    NetworkScanDialog *s = d.windows.showScan(nullptr);
    QCOMPARE(s->windowTitle(), QString("ZOVI-Chat - Network Scan"));
    QCOMPARE(s->findChild<QGroupBox *>("Frame1")->title(),
             QString("Scan/search the network for new ZOVI-Chat users"));
    QCOMPARE(s->findChild<QLabel *>("Label2")->text(), QString("Workstation name / IP Address:"));
    QVERIFY(s->findChild<QLabel *>("Label3")->text().startsWith(
        "Note: you can use broadcast IP to scan a whole network (e.g. let's say your IP address is "
        "192.168.1.1 and your subnet mask is 255.255.255.0 then your broadcast IP address is "
        "192.168.1.255)"));
    QCOMPARE(control<QLineEdit>(s, "Text1")->text(), kMe);
    QCOMPARE(control<QPushButton>(s, "Command1")->text(), QString("Scan"));
    QCOMPARE(control<QPushButton>(s, "Command2")->text(), QString("Cancel"));
    control<QLineEdit>(s, "Text1")->setText("127.0.0.9");
    QTest::mouseClick(control<QPushButton>(s, "Command2"), Qt::LeftButton); // Cancel sends nothing
    QVERIFY(d.net.log().isEmpty());
    QVERIFY(!s->isVisible());
    s = d.windows.showScan(nullptr);
    QCOMPARE(control<QLineEdit>(s, "Text1")->text(), kMe); // every opening
    control<QLineEdit>(s, "Text1")->setText("127.0.0.9");
    QTest::mouseClick(control<QPushButton>(s, "Command1"), Qt::LeftButton);
    QCOMPARE(d.net.textsFrom(kMe), QStringList{"?ONLINE 127.0.0.2 ws-me me"});
    QCOMPARE(d.net.log().at(0).to, QString("127.0.0.9"));
    QVERIFY(!s->isVisible());
}

void TestExchangeDialogs::addUserChecksInOrder_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("ws");
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("message");
    QTest::newRow("listed address first, though the rest is empty")
        << ""
        << "" << kBob << "IP Address already used by another user";
    QTest::newRow("empty nickname") << ""
                                    << "ws9"
                                    << "10.9.9.9"
                                    << "Please fill all the fields";
    QTest::newRow("empty workstation") << "x"
                                       << ""
                                       << "10.9.9.9"
                                       << "Please fill all the fields";
    QTest::newRow("empty address") << "x"
                                   << "ws9"
                                   << ""
                                   << "Please fill all the fields";
    QTest::newRow("own address") << "x"
                                 << "ws9" << kMe << "You can't add yourself...";
    QTest::newRow("own workstation") << "x"
                                     << "ws-me"
                                     << "10.9.9.9"
                                     << "You can't add yourself...";
}

void TestExchangeDialogs::addUserChecksInOrder()
{
    QFETCH(QString, nick);
    QFETCH(QString, ws);
    QFETCH(QString, ip);
    QFETCH(QString, message);
    Desk d;
    AddUserDialog *a = d.windows.showAddUser(nullptr);
    const int rows = d.me.peer.contacts().count();
    control<QLineEdit>(a, "nicktxt")->setText(nick);
    control<QLineEdit>(a, "hostname")->setText(ws);
    control<QLineEdit>(a, "ipaddress")->setText(ip);
    QVERIFY(!a->addContact());
    QCOMPARE(d.message(a), message);
    QCOMPARE(a->findChild<QMessageBox *>("AddUserMessage")->windowTitle(), QString("ZOVI-Chat"));
    QVERIFY(a->isVisible());
    QCOMPARE(control<QLineEdit>(a, "ipaddress")->text(), ip); // left for correction
    QCOMPARE(d.me.peer.contacts().count(), rows);
}

void TestExchangeDialogs::addUserAdds()
{
    Desk d;
    AddUserDialog *a = d.windows.showAddUser(nullptr);
    QCOMPARE(a->windowTitle(), QString("Add offline user"));
    QCOMPARE(control<QPushButton>(a, "Resolvebtn")->text(), QString("Resolve"));
    QTest::mouseClick(control<QPushButton>(a, "Resolvebtn"), Qt::LeftButton); // does nothing
    control<QLineEdit>(a, "nicktxt")->setText(" Frank ");
    control<QLineEdit>(a, "hostname")->setText("WS-ME\t");     // differs from ours in case only
    control<QLineEdit>(a, "ipaddress")->setText(" 10.9.9.9 "); // blanks round a pasted value go

    QTest::mouseClick(control<QPushButton>(a, "CmdOK"), Qt::LeftButton);
    QVERIFY(!a->isVisible());
    const Contact *c = d.me.peer.contacts().find("10.9.9.9");
    QVERIFY(c);
    QCOMPARE(c->iconName(), QString("yellow"));
    QCOMPARE(c->state, QString("B_Frank"));
    QCOMPARE(c->workstation, QString("WS-ME"));
    QCOMPARE(c->nickname, QString("Frank"));
    QVERIFY(d.net.log().isEmpty());
    QVERIFY(d.me.peer.storeOnShutdown(MainGeometry()));
    bool stored = false;
    for (int i = 1; i <= 6; ++i)
        stored |= d.me.store.get("Users", QString("IP%1").arg(i)) == "10.9.9.9";
    QVERIFY(stored);
}

void TestExchangeDialogs::addUserTakesOnlyAnotherHost_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("message");
    const QString notOne = "Please enter the IP address of another computer: four numbers from "
                           "0 to 255 with dots between them, such as 192.168.1.20";
    const QString self = "You can't add yourself...";
    QTest::newRow("the end marker") << "255.255.255.255" << notOne;
    QTest::newRow("any") << "0.0.0.0" << notOne;
    QTest::newRow("multicast") << "224.0.0.251" << notOne;
    QTest::newRow("own subnet broadcast") << "127.0.0.255" << notOne;
    QTest::newRow("host name") << "file-server" << notOne;
    QTest::newRow("with a port") << "10.9.9.9:99" << notOne;
    QTest::newRow("leading zero") << "10.9.9.09" << notOne;
    QTest::newRow("blank inside") << "10.9. 9.9" << notOne;
    QTest::newRow("other digits") << QString::fromUtf8("\u0661\u0660.9.9.9") << notOne;
    QTest::newRow("own, padded") << "127.000.000.002" << notOne;
    QTest::newRow("own, blanks round it") << " 127.0.0.2 " << self;
    QTest::newRow("loopback") << "127.0.0.1" << self;
}

void TestExchangeDialogs::addUserTakesOnlyAnotherHost()
{
    QFETCH(QString, ip);
    QFETCH(QString, message);
    Desk d;
    d.me.peer.setOwnBroadcast("127.0.0.255");
    AddUserDialog *a = d.windows.showAddUser(nullptr);
    const int rows = d.me.peer.contacts().count();
    control<QLineEdit>(a, "nicktxt")->setText("x");
    control<QLineEdit>(a, "hostname")->setText("ws9");
    control<QLineEdit>(a, "ipaddress")->setText(ip);
    QVERIFY(!a->addContact());
    QCOMPARE(d.message(a), message);
    QVERIFY(a->isVisible());
    QCOMPARE(d.me.peer.contacts().count(), rows);
}

void TestExchangeDialogs::removeAsksFirst()
{
    Desk d;
    d.me.presence.endScan(); // nobody answered: all off line
    d.confirm = false;
    d.windows.removeUser("10.1.1.4", nullptr);
    QCOMPARE(d.confirmations,
             QStringList{"Please confirm user removal|Are you sure you want to remove the user "
                         "'carol' on workstation 'ws-carol' (10.1.1.4) ?"});
    QVERIFY(d.me.peer.contacts().find("10.1.1.4"));
    d.confirm = true;
    d.windows.removeUser("10.1.1.4", nullptr);
    QVERIFY(!d.me.peer.contacts().find("10.1.1.4"));

    // The program's own box: asked without blocking, answered later.
    ExchangeWindows plain(d.me.peer, d.me.exchange);
    QWidget parent;
    for (QMessageBox::StandardButton answer : {QMessageBox::Cancel, QMessageBox::Ok}) {
        plain.removeUser("10.1.1.5", &parent);
        auto *box = parent.findChild<QMessageBox *>("RemoveUserConfirm");
        QVERIFY(box && box->isVisible());
        QCOMPARE(box->windowTitle(), QString("Please confirm user removal"));
        QVERIFY(d.me.peer.contacts().find("10.1.1.5"));
        box->button(answer)->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(d.me.peer.contacts().find("10.1.1.5") == nullptr, answer == QMessageBox::Ok);
    }
}

void TestExchangeDialogs::removeTakesOnlyWhatIsStillOffline_data()
{
    QTest::addColumn<QByteArray>("meanwhile"); // what carol sends while the box is open
    QTest::addColumn<bool>("removed");
    QTest::newRow("nothing") << QByteArray() << true;
    QTest::newRow("comes on line") << QByteArray("!ONLINE 10.1.1.4 ws-carol carol") << false;
    QTest::newRow("asks") << QByteArray("?ONLINE 10.1.1.4 ws-carol carol") << false;
    QTest::newRow("busy") << QByteArray("!STATUS BUSY") << false;
    QTest::newRow("says goodbye") << QByteArray("!OFFLINE 10.1.1.4 ws-carol carol") << true;
}

void TestExchangeDialogs::removeTakesOnlyWhatIsStillOffline()
{
    QFETCH(QByteArray, meanwhile);
    QFETCH(bool, removed);
    Desk d;
    d.me.presence.endScan();
    ExchangeWindows plain(d.me.peer, d.me.exchange);
    QWidget parent;
    plain.removeUser("10.1.1.4", &parent);
    auto *box = parent.findChild<QMessageBox *>("RemoveUserConfirm");
    QVERIFY(box && box->isVisible());
    if (!meanwhile.isEmpty())
        d.me.peer.handleDatagram("10.1.1.4", meanwhile);
    box->button(QMessageBox::Ok)->click();
    QCOMPARE(d.me.peer.contacts().find("10.1.1.4") == nullptr, removed);
    QVERIFY(d.me.peer.contacts().find("10.1.1.5")); // never asked about
}

void TestExchangeDialogs::removeManyAfterOneQuestion()
{
    Desk d;
    d.me.presence.endScan();
    d.me.peer.handleDatagram(kBob, "!ONLINE 127.0.0.3 ws-bob bob");
    // bob is on line, and "gone" not listed: only the others are asked about.
    d.windows.removeUsers({kBob, "10.1.1.4", "gone", "10.1.1.5", "10.1.1.4", "10.1.1.6"}, nullptr);
    QCOMPARE(d.confirmations,
             QStringList{"Please confirm user removal|Are you sure you want to remove these 3 "
                         "users?\n'carol' (10.1.1.4)\n'dan' (10.1.1.5)\n'eve' (10.1.1.6)"});
    QCOMPARE(d.me.peer.contacts().count(), 2);
    QVERIFY(d.me.peer.contacts().find(kBob));
    QVERIFY(d.me.peer.contacts().find("printer-pc")); // not chosen

    // The program's own box: dan comes back while it is open and stays.
    Desk e;
    e.me.presence.endScan();
    ExchangeWindows plain(e.me.peer, e.me.exchange);
    QWidget parent;
    plain.removeUsers({"10.1.1.4", "10.1.1.5", "10.1.1.6"}, &parent);
    auto *box = parent.findChild<QMessageBox *>("RemoveUserConfirm");
    QVERIFY(box);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    e.me.peer.handleDatagram("10.1.1.5", "!ONLINE 10.1.1.5 ws-dan dan");
    box->button(QMessageBox::Ok)->click();
    QVERIFY(!e.me.peer.contacts().find("10.1.1.4"));
    QVERIFY(e.me.peer.contacts().find("10.1.1.5"));
    QVERIFY(!e.me.peer.contacts().find("10.1.1.6"));

    // Nothing off line among them: no question.
    d.confirmations.clear();
    d.windows.removeUsers({kBob}, nullptr);
    QVERIFY(d.confirmations.isEmpty());
}

void TestExchangeDialogs::sendContactsEndToEnd()
{
    Desk d;
    SendContactsDialog *s = d.windows.showSendContacts(kBob, nullptr);
    QCOMPARE(s->windowTitle(), QString("ZOVI-Chat - Send Contacts to 'bob'"));
    QCOMPARE(names(control<QTreeWidget>(s, "ListView1")),
             (QStringList{"carol", "dan", "eve"})); // never the receiver
    for (const auto &[b, caption] : {std::pair{control<QPushButton>(s, "btnsendone"), ">"},
                                     {control<QPushButton>(s, "btnsendall"), ">>>"},
                                     {control<QPushButton>(s, "btnRemoveOne"), "<"},
                                     {control<QPushButton>(s, "btnremoveall"), "<<<"}})
        QCOMPARE(b->text(), QString(caption));
    // Several chosen at once keep their order; the others follow; one goes back.
    control<QTreeWidget>(s, "ListView1")->topLevelItem(0)->setSelected(true);
    control<QTreeWidget>(s, "ListView1")->topLevelItem(2)->setSelected(true);
    QTest::mouseClick(control<QPushButton>(s, "btnsendone"), Qt::LeftButton);
    QCOMPARE(names(control<QTreeWidget>(s, "ListView2")), (QStringList{"carol", "eve"}));
    QTest::mouseClick(control<QPushButton>(s, "btnsendall"), Qt::LeftButton);
    QCOMPARE(names(control<QTreeWidget>(s, "ListView2")), (QStringList{"carol", "eve", "dan"}));
    QVERIFY(names(control<QTreeWidget>(s, "ListView1")).isEmpty());
    control<QTreeWidget>(s, "ListView2")->topLevelItem(1)->setSelected(true);
    QTest::mouseClick(control<QPushButton>(s, "btnRemoveOne"), Qt::LeftButton);
    QCOMPARE(names(control<QTreeWidget>(s, "ListView1")), QStringList{"eve"});

    // Another receiver: a fresh dialog, the choice gone.
    QPointer<SendContactsDialog> old = s;
    s = d.windows.showSendContacts("10.1.1.5", nullptr);
    QCOMPARE(names(control<QTreeWidget>(s, "ListView2")), QStringList());
    QCOMPARE(names(control<QTreeWidget>(s, "ListView1")), (QStringList{"bob", "carol", "eve"}));
    QTRY_VERIFY(!old || !old->isVisible());
    s->close();

    s = d.windows.showSendContacts(kBob, nullptr);
    QTest::mouseClick(control<QPushButton>(s, "btnsendall"), Qt::LeftButton);
    QTest::mouseClick(control<QPushButton>(s, "sendbtn"), Qt::LeftButton);
    QCOMPARE(d.net.textsFrom(kMe),
             (QStringList{"!USER 10.1.1.4 ws-carol carol", "!USER 10.1.1.5 ws-dan dan",
                          "!USER 10.1.1.6 ws-eve eve"}));
    for (const auto &dg : d.net.sentFrom(kMe))
        QCOMPARE(dg.to, kBob);
    d.net.deliverAll();
    for (const char *ip : {"10.1.1.4", "10.1.1.5", "10.1.1.6"})
        QCOMPARE(d.bob.peer.contacts().find(ip)->iconName(), QString("yellow"));
    // Nothing chosen: nothing sent.
    d.net.clearLog();
    s = d.windows.showSendContacts(kBob, nullptr);
    QTest::mouseClick(control<QPushButton>(s, "sendbtn"), Qt::LeftButton);
    QVERIFY(d.net.log().isEmpty());
}

void TestExchangeDialogs::menusOpenOneDialogEach()
{
    Desk d;
    auto win = zovi::buildMainWindow(d.me.peer, d.me.features);
    QCOMPARE(control<QAction>(win.get(), "mnuNetworkscan")->text(), QString("&Network scan..."));
    QCOMPARE(control<QAction>(win.get(), "mnuAddUser")->text(), QString("&Add offline user..."));
    control<QAction>(win.get(), "mnuNetworkscan")->trigger();
    control<QAction>(win.get(), "mnuNetworkscan")->trigger();
    QCOMPARE(win->findChildren<NetworkScanDialog *>().size(), 1);
    QVERIFY(win->findChild<NetworkScanDialog *>()->isVisible());
    control<QAction>(win.get(), "mnuAddUser")->trigger();
    control<QAction>(win.get(), "mnuAddUser")->trigger();
    QCOMPARE(win->findChildren<AddUserDialog *>().size(), 1);
    d.me.peer.contacts().selectedAddress = kBob;
    control<QAction>(win.get(), "mnusendcontacts")->trigger();
    QVERIFY(win->findChild<SendContactsDialog *>());
}

int main(int argc, char **argv)
{
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestExchangeDialogs t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_exchangedialogs.moc"
