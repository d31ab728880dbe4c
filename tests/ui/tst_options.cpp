/*
 * Drives an options dialog through its controls and checks what reaches the settings object behind
 * it. A small fixture joins a hand-driven clock, an in-memory network, one peer and the dialog. A
 * test changes the peer's settings, has the dialog load them, works the controls by object name,
 * then confirms or cancels and compares the settings. File and font choosers are replaced by
 * lambdas where a test must run without a user, while warnings are looked up as children of the
 * dialog. The later tests cover the font dialog, the login entry on disk, the layout and the menu
 * of the main window.
 */
#include "avatar/avatarcodec.h"
#include "contacts/mainwindow.h"
#include "controls.h"
#include "memorynetwork.h"
#include "options/chatfontdialog.h"
#include "options/optionsdialog.h"
#include "standard/standardwindows.h"
#include "testenv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The address the fixture's peer is given on the in-memory network.
const QString kMe = QStringLiteral("127.0.0.2");

// The variables the dialog shows, as one comparable row.
QStringList variables(const AppSettings &s)
{
    // The order is a contract: invertedBoxes() picks its fields by the indexes 0 to 5, and
    // okUntouchedChangesNothing() replaces 9 (avatarHead) and 10 (avatarBody). A new field belongs
    // at the end, or those numbers must move with it.
    return {QString::number(s.buzzLocal),          QString::number(s.buzzRemote),
            QString::number(s.showStatusOnPrivate), QString::number(s.dontDestroyWindow),
            QString::number(s.notifyWindow),        QString::number(s.liveType),
            QString::number(s.privateBehaviour),   QString::number(s.closeButtonDoesMinimize),
            QString::number(s.udpPort),            s.avatarHead,
            s.avatarBody,                          s.standardFontFace,
            QString::number(s.standardFontSize),   s.standardFontStyle};
}

// The members depend on their order. The network is built on the clock, the peer on the network,
// the dialog on the peer, and destruction runs the other way, so nothing outlives what it refers
// to.
struct Me
{
    // Stands still until a test advances it. The avatar heads expected below, such as
    // "18/12/202610:00:00", are this moment as text.
    ManualClock clock{QDateTime(QDate(2026, 12, 18), QTime(10, 0, 0))};
    InMemoryNetwork net{clock};
    NetPeer me{net, kMe, "me"};
    OptionsDialog dialog{me.peer};
    // A reference and not a copy: what a test writes here is what the dialog finds at the next
    // reopen(), and what confirm() stores can be read here at once.
    AppSettings &s = me.peer.settings;
    // As the program opens it: with the file-transfer group, which must fit too.
    Me() { dialog.setTransferSettings(TransferSettings()); }
    // Reopens the dialog on the variables as they are now.
    void reopen() { dialog.loadFromVariables(); }
};

// A 1 x 1 GIF of one red pixel, made by hand: the image plugins read GIF but cannot write it.
QByteArray redGif()
{
    return QByteArray::fromHex("47494638396101000100800000" // header, 1 x 1, two colours
                               "ff0000000000"               // red, black
                               "2c0000000001000100"         // the image, 1 x 1
                               "0002024401003b");           // codes clear, 0, end; trailer
}
} // namespace

// Qt Test finds the tests as private slots and runs them in the order of declaration. A slot
// ending in _data fills the table for the slot of the same name, which then runs once for each
// row. Because the class with Q_OBJECT stands in a .cpp file, the .moc file has to be included at
// the end.
class TestOptions : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test and each data row. Avatar heads follow the default locale, and
    // avatarHeadIsAsciiInAnyLocale() changes it, so without this reset later tests would depend on
    // the row before them or on the machine's own language.
    void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }
    void controlsAndCaptions();
    void okUntouchedChangesNothing_data();
    void okUntouchedChangesNothing();
    void invertedBoxes_data();
    void invertedBoxes();
    void privateBehaviourAndCloseButton();
    void avatarFromAFile_data();
    void avatarFromAFile();
    void avatarHeadIsAsciiInAnyLocale_data();
    void avatarHeadIsAsciiInAnyLocale();
    void noAvatar();
    void unreadablePicture();
    void fontAtOnceAndClamped();
    void fontChooserOffersTheKeptSizes();
    void aTypedSizeOutsideIsNeverTakenSilently_data();
    void aTypedSizeOutsideIsNeverTakenSilently();
    void aTyped72ReachesTheSettingsAs24WithAWord();
    void portIsCheckedBeforeAnythingChanges_data();
    void portIsCheckedBeforeAnythingChanges();
    void startOnLoginIsTheAutostartEntry();
    void controlsDoNotOverlap();
    void toolsMenuOpensOneDialog();
    void screenshot();
};

void TestOptions::controlsAndCaptions()
{
    Me m;
    QCOMPARE(m.dialog.objectName(), QString("frmOptions"));
    QCOMPARE(m.dialog.windowTitle(), QString("ZOVI-Chat - Options"));
    QStringList frames;
    for (auto *g : m.dialog.findChildren<QGroupBox *>())
        frames << g->title();
    // findChildren() gives the frames in the order of the object tree, so sorting keeps the
    // comparison independent of how the dialog is built. The doubled ampersand in the expected
    // title is Qt's way to write a plain "&" that is no shortcut mark.
    frames.sort();
    QCOMPARE(frames, (QStringList{"Advanced", "Appearance (font && style)", "Avatar",
                                  "LiveType!", "Notify Window", "Private conversations",
                                  "Sounds", "X (close) button behaviour"}));
    // Keyed by object name. These names are also how the other tests reach the controls, so
    // renaming a control breaks more than this table.
    const QHash<QString, QString> captions{
        {"localbuzz", "Disable sound on local BUZZ"},
        {"remotebuzz", "Disable sound on remote BUZZ"},
        {"showminimized", "Open private chat window minimized (default)"},
        {"showontop", "Show private chat window on top"},
        {"statusonprivate", "Suppress messages of status change in private message window"},
        {"PrivateDestroyonClose", "Closing private message window doesn't destroy messages"},
        {"DisableNotify", "Disable notify window"},
        {"Option1", "Don't use avatar"},
        {"Option2", "Use this avatar:"},
        {"LoadAvatarbtn", "Change..."},
        {"disablelivetype", "LiveType disabled by default"},
        {"font_btn", "Change..."},
        {"XtoMinimizeCheck", "Clicking on the X button in the upper right corner of the main "
                             "window won't close the program but simply minimize it."},
        {"StartOnLogin", "Start ZOVI-Chat when I log in"},
        {"CmdOK", "OK"},
        {"Command1", "Cancel"}};
    for (auto it = captions.begin(); it != captions.end(); ++it) {
        // Searching for the common base class finds check boxes, radio buttons and push buttons
        // alike. The name goes into the failure message, since a missing control would otherwise
        // not say which one it was.
        auto *b = m.dialog.findChild<QAbstractButton *>(it.key());
        QVERIFY2(b, qPrintable(it.key()));
        QCOMPARE(b->text(), it.value());
    }
    // These texts are searched among the labels as a whole, so it doesn't matter which label holds
    // which text.
    QStringList labels;
    for (auto *l : m.dialog.findChildren<QLabel *>())
        labels << l->text();
    for (const char *text : {"UDP port to receive and send messages",
                             "(Default value is 5549, changes will take effect at next restart)",
                             "Font used in both private chat session and conferences",
                             "(Valid size is from 6 to 24. Must clear the chat window to see "
                             "the effect)"})
        QVERIFY2(labels.contains(text), text);
    // Two pixels more each way than the 50 x 50 picture that avatarFromAFile() finds in it.
    QCOMPARE(control<QLabel>(m.dialog, "Picture2")->size(), QSize(52, 52));
    QCOMPARE(control<QLineEdit>(m.dialog, "UDPPorttxt")->text(), QString("5549"));
}

void TestOptions::okUntouchedChangesNothing_data()
{
    QTest::addColumn<int>("variant");
    QTest::newRow("defaults") << 0;
    QTest::newRow("every option the other way") << 1;
    QTest::newRow("with an avatar") << 2;
    QTest::newRow("values no box stands for") << 3;
}

void TestOptions::okUntouchedChangesNothing()
{
    QFETCH(int, variant);
    Me m;
    if (variant == 1) {
        // The sound, status, notify and LiveType fields are set against their boxes' default state
        // here, so a control that loaded its default instead of the variable would write a
        // different value back on "OK".
        m.s.buzzLocal = 1, m.s.buzzRemote = 0, m.s.showStatusOnPrivate = 0;
        m.s.dontDestroyWindow = 1, m.s.notifyWindow = 0, m.s.liveType = 0;
        m.s.privateBehaviour = 1, m.s.closeButtonDoesMinimize = 1, m.s.udpPort = 6000;
    } else if (variant == 2) {
        m.s.avatarHead = "18/12/202609:00:00";
        // 7500 is the length a body made from a file has, so this one counts as a picture. For 50
        // x 50 pixels it works out at three characters a pixel.
        m.s.avatarBody = QString(7500, QChar(9));
    } else if (variant == 3) {
        // The two radio buttons cannot show a 2. "OK" must leave it as it is and not turn it into
        // one of the values the buttons do stand for.
        m.s.privateBehaviour = 2;
        m.s.avatarHead = "h";
        m.s.avatarBody = "too short";
    }
    // Taken before the dialog loads, so a change made by loading alone would show up in the
    // comparison too.
    const QStringList before = variables(m.s);
    m.reopen();
    // Only variant 2 has a usable picture. Variant 3 has a head as well, yet "Use this avatar:"
    // stays off, so a head alone is not enough to count as an avatar.
    QCOMPARE(control<QRadioButton>(m.dialog, "Option2")->isChecked(), variant == 2);
    QCOMPARE(control<QLabel>(m.dialog, "Picture2")->pixmap().isNull(), variant != 2);
    QVERIFY(m.dialog.confirm());
    QStringList after = variables(m.s);
    if (variant == 3) { // a body that can never be drawn reads as no avatar
        QCOMPARE(m.s.avatarHead, QString());
        // The old avatar texts are put back into the row, so that the comparison below covers the
        // twelve other fields.
        after[9] = "h", after[10] = "too short";
    }
    QCOMPARE(after, before);
}

void TestOptions::invertedBoxes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<int>("field"); // index into variables()
    QTest::newRow("localbuzz") << "localbuzz" << 0;
    QTest::newRow("remotebuzz") << "remotebuzz" << 1;
    QTest::newRow("statusonprivate") << "statusonprivate" << 2;
    // The box says that closing does not destroy the messages, yet checking it stores 0 in
    // dontDestroyWindow. The name of the field suggests the opposite, so go by the stored value.
    QTest::newRow("PrivateDestroyonClose") << "PrivateDestroyonClose" << 3;
    QTest::newRow("DisableNotify") << "DisableNotify" << 4;
    QTest::newRow("disablelivetype") << "disablelivetype" << 5;
}

void TestOptions::invertedBoxes()
{
    QFETCH(QString, box);
    QFETCH(int, field);
    Me m;
    auto *b = m.dialog.findChild<QCheckBox *>(box);
    // Going on, off and on again tests both changes whatever the variable started with. Each round
    // checks the stored value first and then that a fresh load brings the box back to the same
    // state: checked gives "0", and "0" gives checked.
    for (bool checked : {true, false, true}) {
        m.reopen();
        b->setChecked(checked);
        QVERIFY(m.dialog.confirm());
        QCOMPARE(variables(m.s).at(field), QString(checked ? "0" : "1"));
        m.reopen();
        QCOMPARE(b->isChecked(), checked);
    }
}

// After the first "OK" both variables are 1. The controls are then set the other way before
// cancel(), so the 1s at the end show that closing with "Cancel" takes nothing from the controls.
void TestOptions::privateBehaviourAndCloseButton()
{
    Me m;
    QVERIFY(control<QRadioButton>(m.dialog, "showminimized")->isChecked());
    control<QRadioButton>(m.dialog, "showontop")->setChecked(true);
    control<QCheckBox>(m.dialog, "XtoMinimizeCheck")->setChecked(true);
    QVERIFY(m.dialog.confirm());
    QCOMPARE(m.s.privateBehaviour, qint16(1));
    QCOMPARE(m.s.closeButtonDoesMinimize, qint16(1));
    m.reopen();
    QVERIFY(control<QRadioButton>(m.dialog, "showontop")->isChecked());
    control<QRadioButton>(m.dialog, "showminimized")->setChecked(true);
    control<QCheckBox>(m.dialog, "XtoMinimizeCheck")->setChecked(false);
    // Cancel keeps the variables.
    m.dialog.cancel();
    QCOMPARE(m.s.privateBehaviour, qint16(1));
    QCOMPARE(m.s.closeButtonDoesMinimize, qint16(1));
}

void TestOptions::avatarFromAFile_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("jpg") << "jpg";
    QTest::newRow("gif") << "gif";
    QTest::newRow("bmp") << "bmp";
}

void TestOptions::avatarFromAFile()
{
    QFETCH(QString, format);
    QTemporaryDir dir;
    const QString file = dir.filePath("me." + format);
    if (format == "gif") {
        // The file object lives only in this block. Leaving the block closes it and writes out its
        // buffer, so the dialog later reads a complete picture.
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(redGif());
    } else {
        // Not square on purpose of the check below: a picture that kept its 4:3 shape would not
        // fill 50 x 50, and the corner points would not both be red.
        QImage img(80, 60, QImage::Format_RGB32);
        img.fill(qRgb(255, 0, 0));
        QVERIFY(img.save(file, format.toLatin1()));
    }
    Me m;
    int asked = 0;
    // An empty path stands for a cancelled file dialog. The counter makes the first call cancel
    // and each later one deliver the file.
    m.dialog.setFileChooser([&](QWidget *) {
        ++asked;
        return asked == 1 ? QString() : file; // the first time the user cancels
    });
    m.dialog.chooseAvatar();
    // Cancelling leaves no pending picture and does not move the choice to "Use this avatar:".
    // Only the second call, which gets a file, does both.
    QVERIFY(m.dialog.newAvatarBody().isEmpty());
    QVERIFY(control<QRadioButton>(m.dialog, "Option1")->isChecked());
    m.dialog.chooseAvatar();
    QCOMPARE(m.dialog.newAvatarBody().size(), 7500);
    QVERIFY(control<QRadioButton>(m.dialog, "Option2")->isChecked());
    // Stretched to 50 x 50 and red throughout, within what JPEG keeps.
    const QImage shown = control<QLabel>(m.dialog, "Picture2")->pixmap().toImage();
    QCOMPARE(shown.size(), QSize(50, 50));
    for (const QPoint p : {QPoint(0, 0), QPoint(49, 49), QPoint(25, 10)}) {
        const QColor c = shown.pixelColor(p);
        // JPEG does not keep colours exactly, so pure red (255, 0, 0) is allowed to drift by less
        // than 15 in each channel.
        QVERIFY2(c.red() > 240 && c.green() < 15 && c.blue() < 15, qPrintable(c.name()));
    }
    QCOMPARE(m.s.avatarHead, QString()); // nothing before "OK"
    QVERIFY(m.dialog.confirm());
    QCOMPARE(m.s.avatarBody, m.dialog.newAvatarBody());
    QCOMPARE(m.s.avatarHead, QString("18/12/202610:00:00"));

    // The same picture again in the same second: still a new head, so peers fetch it.
    m.reopen();
    // The clock has not moved since the last "OK", so the time alone would give
    // "18/12/202610:00:00" again. The head has to differ all the same, because it is what tells a
    // peer that the avatar is a new one.
    m.dialog.chooseAvatar();
    QVERIFY(m.dialog.confirm());
    QVERIFY(m.s.avatarHead != QString("18/12/202610:00:00"));
    // "Use this avatar:" and no new picture: the avatar stays.
    const QString head = m.s.avatarHead;
    m.reopen();
    QVERIFY(control<QRadioButton>(m.dialog, "Option2")->isChecked());
    QVERIFY(m.dialog.confirm());
    QCOMPARE(m.s.avatarHead, head);
}

void TestOptions::avatarHeadIsAsciiInAnyLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("first"); // the head at 10:00:00 on 18 December 2026
    // A head is the locale's short date followed directly by its time, but always in plain digits.
    // For en_US that is "12/18/26" and "10:00:00 AM", joined without a blank; the Persian row
    // keeps the date of the same calendar with the year first.
    QTest::newRow("Arabic digits") << "ar_EG" << "18/12/202610:00:00 AM";
    QTest::newRow("Persian digits") << "fa_IR" << "2026/12/1810:00:00";
    QTest::newRow("Bengali digits") << "bn_BD" << "18/12/2610:00:00 AM";
    QTest::newRow("12-hour clock") << "en_US" << "12/18/2610:00:00 AM";
}

void TestOptions::avatarHeadIsAsciiInAnyLocale()
{
    QFETCH(QString, locale);
    QLocale::setDefault(QLocale(locale));
    Me m;
    const QString body(7500, QChar(9));
    // Conversion to Latin-1 cannot keep digits of other scripts and may turn them all into the
    // same replacement character. Heads of equal length would then look alike to a viewer, which
    // is what collecting them in converted form would reveal.
    QStringList heads;
    // Times whose texts are as long as each other, and the same time twelve hours on.
    for (const qint64 step : {0, 3600 * 1000 + 11 * 60 * 1000 + 11 * 1000, 12 * 3600 * 1000}) {
        // The steps are milliseconds and add up: 10:00:00, then 11:11:11, then 23:11:11. On a
        // 12-hour clock the last two differ only in their AM and PM.
        m.clock.advance(step);
        m.reopen();
        m.dialog.setNewAvatarBody(body);
        control<QRadioButton>(m.dialog, "Option2")->setChecked(true);
        QVERIFY(m.dialog.confirm());
        const QString head = m.s.avatarHead;
        for (const QChar c : head)
            QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7f, qPrintable(head));
        // What the wire makes of it, as a viewer compares it.
        heads << QString::fromLatin1(head.toLatin1());
    }
    QTEST(heads.first(), "first");
    QCOMPARE(QSet<QString>(heads.begin(), heads.end()).size(), 3);
}

void TestOptions::noAvatar()
{
    Me m;
    m.s.avatarHead = "h";
    // Full length, so that there is a real avatar to remove. A shorter body would be read as no
    // avatar, and the test would prove nothing about "Option1".
    m.s.avatarBody = QString(7500, QChar('x'));
    m.reopen();
    control<QRadioButton>(m.dialog, "Option1")->setChecked(true);
    QVERIFY(m.dialog.confirm());
    QCOMPARE(m.s.avatarHead, QString());
    QCOMPARE(m.s.avatarBody, QString());
    // "Use this avatar:" without a picture keeps it empty.
    m.reopen();
    QVERIFY(control<QRadioButton>(m.dialog, "Option1")->isChecked());
    control<QRadioButton>(m.dialog, "Option2")->setChecked(true);
    QVERIFY(m.dialog.confirm());
    QCOMPARE(m.s.avatarHead, QString());
    QCOMPARE(m.s.avatarBody, QString());
}

void TestOptions::unreadablePicture()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("broken.jpg");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("not a picture at all");
    // Closing writes out the buffered text. Otherwise the dialog could find an empty file and not
    // the broken one meant here.
    f.close();
    Me m;
    m.dialog.setFileChooser([&](QWidget *) { return file; });
    m.dialog.chooseAvatar();
    QVERIFY(m.dialog.newAvatarBody().isEmpty());
    QVERIFY(control<QRadioButton>(m.dialog, "Option1")->isChecked());
    // The box is still there after chooseAvatar() has returned, so the warning does not block its
    // caller. It has to name the file that failed.
    auto *box = m.dialog.findChild<QMessageBox *>("AvatarWarning");
    QVERIFY(box);
    QVERIFY(box->text().contains(file));
}

void TestOptions::fontAtOnceAndClamped()
{
    Me m;
    QFont offered;
    int calls = 0;
    // Empty means that the user cancelled; a font means that it was accepted. The lambda reads it
    // at each call, so the test changes the answer by assigning to it.
    std::optional<QFont> answer;
    m.dialog.setFontChooser([&](const QFont &initial, QWidget *) {
        ++calls;
        offered = initial;
        return answer;
    });
    // Set without reopen(), so chooseFont() must take the font it offers from the settings
    // themselves and not from what the dialog loaded earlier.
    m.s.standardFontFace = "DejaVu Serif";
    m.s.standardFontSize = 11;
    m.s.standardFontStyle = "i";
    m.dialog.chooseFont(); // cancelled
    QCOMPARE(calls, 1);
    QCOMPARE(offered.family(), QString("DejaVu Serif"));
    QCOMPARE(offered.pointSize(), 11);
    QVERIFY(offered.italic() && !offered.bold());
    QCOMPARE(m.s.standardFontFace, QString("DejaVu Serif"));
    QCOMPARE(m.s.standardFontSize, qint16(11));
    QCOMPARE(m.s.standardFontStyle, QString("i"));

    QFont big("DejaVu Sans", 40);
    big.setBold(true);
    big.setItalic(true);
    answer = big;
    m.dialog.chooseFont();
    QCOMPARE(m.s.standardFontFace, QString("DejaVu Sans"));
    // 40 is brought down to the upper limit of 24, and further down 3 is raised to 6. The style is
    // written as letters, bold before italic, and a plain font gives an empty text.
    QCOMPARE(m.s.standardFontSize, qint16(24));
    QCOMPARE(m.s.standardFontStyle, QString("bi"));
    m.dialog.cancel(); // not undone
    QCOMPARE(m.s.standardFontSize, qint16(24));
    answer = QFont("DejaVu Sans", 3);
    m.dialog.chooseFont();
    QCOMPARE(m.s.standardFontSize, qint16(6));
    QCOMPARE(m.s.standardFontStyle, QString());
}

void TestOptions::fontChooserOffersTheKeptSizes()
{
    QFont initial("DejaVu Serif", 11);
    initial.setItalic(true);
    ChatFontDialog d(initial, OptionsDialog::kMinFontSize, OptionsDialog::kMaxFontSize);
    auto *size = control<QComboBox>(&d, "FontSize");
    QStringList offered;
    for (int i = 0; i < size->count(); ++i)
        offered << size->itemText(i);
    QCOMPARE(offered.first(), QString("6"));
    QCOMPARE(offered.last(), QString("24"));
    // Whole sizes from 6 to 24, both ends included: 24 - 6 + 1 = 19.
    QCOMPARE(offered.size(), 19);
    QCOMPARE(size->currentText(), QString("11"));
    QVERIFY(control<QCheckBox>(&d, "FontItalic")->isChecked());
    QVERIFY(!control<QCheckBox>(&d, "FontBold")->isChecked());
    QCOMPARE(d.chosenFont().pointSize(), 11);
    QVERIFY(d.chosenFont().italic());
    // A stored size outside (an old settings file) opens at the nearest end.
    ChatFontDialog old(QFont("DejaVu Serif", 40), 6, 24);
    QCOMPARE(control<QComboBox>(&old, "FontSize")->currentText(), QString("24"));
}

void TestOptions::aTypedSizeOutsideIsNeverTakenSilently_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("taken");   // 0: the dialog stays open without a size
    QTest::addColumn<bool>("atOnce"); // taken by the first "OK"
    QTest::newRow("72") << 11 << "72" << 24 << false;
    // The list already stands at the size the correction leads to. The text must still change from
    // "72" to "24", even though the chosen entry need not change.
    QTest::newRow("72 over a list at 24") << 24 << "72" << 24 << false;
    QTest::newRow("25") << 11 << "25" << 24 << false;
    QTest::newRow("5") << 11 << "5" << 6 << false;
    QTest::newRow("24") << 11 << "24" << 24 << true;
    QTest::newRow("6") << 11 << "6" << 6 << true;
    // An empty field has no nearest size to fall back on, so the dialog only names the limits and
    // waits.
    QTest::newRow("empty") << 11 << "" << 0 << false;
}

void TestOptions::aTypedSizeOutsideIsNeverTakenSilently()
{
    QFETCH(int, from);
    QFETCH(QString, typed);
    QFETCH(int, taken);
    QFETCH(bool, atOnce);
    ChatFontDialog d(QFont("DejaVu Sans", from), 6, 24);
    d.show();
    // The checks below use isVisible() to tell an open dialog from a closed one, so it has to be
    // on the screen first.
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    auto *size = control<QComboBox>(&d, "FontSize");
    auto *note = control<QLabel>(&d, "FontSizeNote");
    size->lineEdit()->selectAll();
    // The old size is deleted by its own key press, because the empty row types nothing that would
    // replace the selected text.
    QTest::keyClick(size->lineEdit(), Qt::Key_Delete);
    QTest::keyClicks(size->lineEdit(), typed);
    QCOMPARE(size->currentText(), typed); // typed as it is, not cut key by key
    // True when a correction is due. "72" is not taken at once and leads to 24, so the note must
    // speak; "24" is taken at once, and an empty text leads to no size, so neither is expected to
    // announce one.
    const bool outside = !atOnce && taken > 0;
    if (outside) // said while typing
        QVERIFY2(note->text().contains(typed) && note->text().contains(QString::number(taken)),
                 qPrintable(note->text()));

    QPushButton *ok = d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    // The dialog was opened with show(), so the click returns here directly, with the dialog
    // either closed or corrected and still open.
    ok->click();
    QCOMPARE(d.isVisible(), !atOnce);
    if (atOnce) {
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(d.chosenFont().pointSize(), taken);
        return;
    }
    QVERIFY(note->isVisible());
    if (taken == 0) {
        QVERIFY2(note->text().contains("6") && note->text().contains("24"),
                 qPrintable(note->text()));
        return;
    }
    // Brought within where the user sees it, with the reason; the next "OK" takes it.
    QCOMPARE(size->currentText(), QString::number(taken));
    QVERIFY2(note->text().contains(typed) && note->text().contains(QString::number(taken)),
             qPrintable(note->text()));
    ok->click();
    QVERIFY(!d.isVisible());
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(d.chosenFont().pointSize(), taken);
}

void TestOptions::aTyped72ReachesTheSettingsAs24WithAWord()
{
    // The dialog as the program opens it, answered as a user would.
    Me m;
    m.s.standardFontSize = 10;
    QString said;
    int oks = 0;
    // chooseFont() blocks in a modal dialog, so the user's part has to run from timers inside its
    // event loop. The lambda schedules itself again until the dialog is gone, and holds references
    // to locals of this test, so it must be finished before the test ends.
    std::function<void()> answer = [&] {
        auto *d = qobject_cast<ChatFontDialog *>(QApplication::activeModalWidget());
        // The timer can fire before the font dialog is up. Trying again a little later avoids
        // relying on how fast it opens.
        if (!d) {
            QTimer::singleShot(10, answer);
            return;
        }
        auto *edit = control<QComboBox>(d, "FontSize")->lineEdit();
        // Typed only once. By the second round the dialog has replaced 72 with 24, and typing
        // again would start the same correction over.
        if (oks == 0) {
            edit->selectAll();
            QTest::keyClicks(edit, "72");
        }
        ++oks;
        d->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        // Read after the first click, when the correction has just been explained. If the dialog
        // is still open, the next round presses "OK" a second time.
        if (oks == 1)
            said = control<QLabel>(d, "FontSizeNote")->text();
        if (d->isVisible())
            QTimer::singleShot(0, answer);
    };
    // Must be set before chooseFont(), which does not return until the dialog is closed.
    QTimer::singleShot(0, answer);
    m.dialog.chooseFont();
    // The first "OK" corrects the size and the second accepts it. One would mean that 72 was
    // changed without a word.
    QCOMPARE(oks, 2);
    QVERIFY2(said.contains("72") && said.contains("24"), qPrintable(said));
    QCOMPARE(m.s.standardFontSize, qint16(24));
}

void TestOptions::portIsCheckedBeforeAnythingChanges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port"); // 0: refused
    QTest::newRow("6000") << "6000" << 6000;
    // Blanks at either end are ignored, so " 7000 " is stored as 7000.
    QTest::newRow("blanks round it") << " 7000 " << 7000;
    QTest::newRow("65535") << "65535" << 65535;
    QTest::newRow("1") << "1" << 1;
    QTest::newRow("0") << "0" << 0;
    QTest::newRow("65536") << "65536" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("word") << "port" << 0;
    QTest::newRow("negative") << "-5" << 0;
    QTest::newRow("fraction") << "55.5" << 0;
}

void TestOptions::portIsCheckedBeforeAnythingChanges()
{
    QFETCH(QString, text);
    QFETCH(int, port);
    Me m;
    m.dialog.show();
    // A change waiting beside the port. If the port is good it is stored as 0 with it; if the port
    // is refused, buzzRemote must still hold its default of 1, which shows that the port is
    // checked before anything is written.
    control<QCheckBox>(m.dialog, "remotebuzz")->setChecked(true);
    control<QLineEdit>(m.dialog, "UDPPorttxt")->setText(text);
    QCOMPARE(m.dialog.confirm(), port != 0);
    if (port) {
        QCOMPARE(m.s.udpPort, port);
        QCOMPARE(m.s.buzzRemote, qint16(0));
        QVERIFY(!m.dialog.isVisible());
        return;
    }
    QCOMPARE(m.s.udpPort, 5549);
    QCOMPARE(m.s.buzzRemote, qint16(1)); // nothing else was taken either
    QVERIFY(m.dialog.isVisible());
    auto *box = m.dialog.findChild<QMessageBox *>("PortWarning");
    // The warning is still open after confirm() has returned false, and it names both the valid
    // range and the port that stays in use.
    QVERIFY(box && box->isVisible());
    QVERIFY(box->text().contains("from 1 to 65535"));
    QVERIFY(box->text().contains("stays 5549"));
}

void TestOptions::startOnLoginIsTheAutostartEntry()
{
    // The state of the "StartOnLogin" box is not among the variables: it is the presence of this
    // file. The path is worked out once here, with the folder that holds until the variable is
    // changed further down.
    const QString entry = qEnvironmentVariable("XDG_CONFIG_HOME") +
                          "/autostart/org.zovichat.ZoviChat.desktop";
    Me m;
    auto *box = control<QCheckBox>(m.dialog, "StartOnLogin");
    QVERIFY(!box->isChecked());
    box->setChecked(true);
    m.dialog.cancel(); // "Cancel" writes nothing
    QVERIFY(!QFile::exists(entry));

    m.reopen();
    QVERIFY(!box->isChecked());
    box->setChecked(true);
    QVERIFY(m.dialog.confirm());
    QFile f(entry);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    f.close();
    // The entry must start the program with --minimized, and the leading line breaks make sure
    // that the keys stand at the start of a line.
    QVERIFY2(text.contains("\nExec=") && text.contains(" --minimized"), text.constData());
    QVERIFY(text.contains("\nX-GNOME-Autostart-enabled=true\n"));
    m.reopen();
    QVERIFY(box->isChecked());
    box->setChecked(false);
    QVERIFY(m.dialog.confirm());
    QVERIFY(!QFile::exists(entry));

    // Made or removed elsewhere (the desktop's own settings): the box shows what is there.
    QVERIFY(QDir().mkpath(QFileInfo(entry).absolutePath()));
    // An empty file is enough for the box to be checked, so it goes by the existence of the entry
    // and not by its contents.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    m.reopen();
    QVERIFY(box->isChecked());
    QVERIFY(QFile::remove(entry));

    // The folder cannot be made: said, and nothing else changes with this "OK".
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir dir;
    // A plain file takes the name the autostart folder would need, so creating the folder fails
    // whatever rights the user running the test has.
    QFile blocker(dir.filePath("autostart"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    m.reopen();
    box->setChecked(true);
    // Turned to the opposite of its present state so that there is a change "OK" could take. The
    // unchanged variables afterwards show that the failed entry held it back.
    control<QCheckBox>(m.dialog, "localbuzz")->setChecked(!control<QCheckBox>(m.dialog, "localbuzz")->isChecked());
    const QStringList before = variables(m.s);
    QVERIFY(!m.dialog.confirm());
    // Put back before the checks below, which leave the function when they fail and would
    // otherwise hand the temporary folder on to the tests that follow.
    qputenv("XDG_CONFIG_HOME", config);
    QCOMPARE(variables(m.s), before);
    auto *warning = m.dialog.findChild<QMessageBox *>("AutostartWarning");
    QVERIFY(warning);
    QVERIFY2(warning->text().contains("cannot be set up"), qPrintable(warning->text()));
    // The box returns to what is true on disk: no entry was made.
    QVERIFY(!box->isChecked());
    warning->close();
}

// Every control of the dialog in a place of its own, with its caption whole.
void TestOptions::controlsDoNotOverlap()
{
    Me m;
    m.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m.dialog));
    // Only direct children of the dialog are collected. geometry() is relative to the parent, so
    // rectangles can be compared only between widgets of one parent, and a control inside a frame
    // would overlap that frame by design.
    QList<QWidget *> shown;
    for (QWidget *w : m.dialog.findChildren<QWidget *>())
        if (w->isVisible() && (qobject_cast<QGroupBox *>(w) || qobject_cast<QAbstractButton *>(w)) &&
            w->parentWidget() == &m.dialog)
            shown << w;
    // Makes sure that the collection is not missing this box, as the pair check below would pass
    // without noticing it.
    QVERIFY(shown.contains(control<QCheckBox>(m.dialog, "StartOnLogin")));
    for (int i = 0; i < shown.size(); ++i)
        for (int j = i + 1; j < shown.size(); ++j)
            QVERIFY2(!shown[i]->geometry().intersects(shown[j]->geometry()),
                     qPrintable(shown[i]->objectName() + " / " + shown[j]->objectName()));
    auto *box = control<QCheckBox>(m.dialog, "StartOnLogin");
    // A box narrower than its size hint would cut its caption.
    QVERIFY(box->width() >= box->sizeHint().width());
    QVERIFY(m.dialog.rect().contains(box->geometry()));
    // Every frame has the height its wrapped notes and the avatar's picture need, also where
    // the screen is low (Qt opens a window at most two thirds of the screen high).
    for (QGroupBox *g : m.dialog.findChildren<QGroupBox *>()) {
        // The height of a frame with wrapped text depends on its width: the narrower it is, the
        // more lines it needs. So the need is asked for at the present width, and the minimum hint
        // serves only for frames without such text.
        const int needed = g->hasHeightForWidth() ? g->heightForWidth(g->width())
                                                  : g->minimumSizeHint().height();
        QVERIFY2(g->height() >= needed, qPrintable(QStringLiteral("%1: %2 < %3")
                                                       .arg(g->title())
                                                       .arg(g->height())
                                                       .arg(needed)));
    }
}

void TestOptions::toolsMenuOpensOneDialog()
{
    Me m;
    m.me.load(false);
    auto win = zovi::buildMainWindow(m.me.peer, m.me.features);
    QCOMPARE(control<QMenu>(win.get(), "mnuTools")->title(), QString("&Tools"));
    QCOMPARE(control<QAction>(win.get(), "mnuToolsOptions")->text(), QString("&Options..."));
    win->show();
    control<QAction>(win.get(), "mnuToolsOptions")->trigger();
    // The dialog is searched for among the children of the main window, so one opened without that
    // parent would not be counted.
    auto dialogs = win->findChildren<OptionsDialog *>();
    QCOMPARE(dialogs.size(), 1);
    QVERIFY(dialogs.first()->isVisible());
    QVERIFY(!dialogs.first()->isModal()); // the main window keeps working
    // Choosing the menu entry while the dialog is open must use the existing one again. Two
    // dialogs could each hold different unsaved choices for the same settings.
    control<QAction>(win.get(), "mnuToolsOptions")->trigger();
    QCOMPARE(win->findChildren<OptionsDialog *>().size(), 1);
    // Changes go straight into what the program reads.
    control<QCheckBox>(*dialogs.first(), "XtoMinimizeCheck")->setChecked(true);
    QVERIFY(dialogs.first()->confirm());
    QCOMPARE(m.me.peer.settings.closeButtonDoesMinimize, qint16(1));
}

void TestOptions::screenshot()
{
    // Writes a picture for people to look at and compares nothing, so it is skipped unless a
    // folder is named.
    const QString dir = qEnvironmentVariable("ZOVI_SCREENSHOT_DIR");
    if (dir.isEmpty())
        QSKIP("set ZOVI_SCREENSHOT_DIR to write the picture");
    Me m;
    QImage img(50, 50, QImage::Format_RGB32);
    // A colour gradient makes a flipped or shifted avatar visible in the picture. The largest
    // value is 49 * 5 = 245, which stays within a colour channel.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
            img.setPixel(x, y, qRgb(x * 5, y * 5, 128));
    m.s.avatarHead = "h";
    m.s.avatarBody = avatar::bodyFromImage(img);
    m.reopen();
    m.dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m.dialog));
    QVERIFY(m.dialog.grab().save(dir + "/options.png"));
}

int main(int argc, char **argv)
{
    // Comes before the application object and the tests, which write below the user's
    // configuration folder.
    testenv::isolateUserFolders();
    QApplication app(argc, argv);
    TestOptions t;
    // Returns the number of failed tests, so the exit code is 0 only when none failed. The
    // arguments are passed on, which lets a single test be named on the command line.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_options.moc"
