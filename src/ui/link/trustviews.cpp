/*
 * Puts the trust level of a contact's certificate into the main window and the private chat
 * windows, and stops sending while a changed certificate awaits a decision. The level is read from
 * the trust store on each use and no copy is kept here. attach() runs first and hooks up the main
 * window and the creation of chat windows; attachWindow() then adds the widgets to each new one.
 * From there the store's changed signal drives refresh(), which updates the windows of that
 * address. The widgets are found again by object name, so those names tie the building code to the
 * refreshing code.
 */
#include "link/trustviews.h"

#include "chat/privatesession.h"
#include "chat/privatewindow.h"
#include "chat/privatewindows.h"
#include "contacts/contactlist.h"
#include "contacts/mainwindow.h"
#include "link/trust.h"
#include "link/verifydialog.h"
#include "peer/peer.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Gives an empty string for a null window or one without a session, so callers need no check of
// their own.
QString addressOf(const PrivateWindow *window)
{
    return window && window->session() ? window->session()->remoteAddress() : QString();
}

// The red bar of a changed certificate: the text and the two ways out.
QFrame *makeWarningBar(QWidget *parent)
{
    auto *bar = new QFrame(parent);
    bar->setObjectName(QStringLiteral("LinkWarning"));
    bar->setAutoFillBackground(true);
    // The #LinkWarning selector keeps the red background on the bar itself; a bare rule would also
    // colour the buttons inside it.
    bar->setStyleSheet(QStringLiteral("#LinkWarning { background: #c00000; }"
                                      "#LinkWarning QLabel { color: white; font-weight: bold; }"));
    auto *layout = new QVBoxLayout(bar);
    auto *text = new QLabel(bar);
    text->setObjectName(QStringLiteral("WarningText"));
    // The text will hold a nickname, so markup in it must show as typed and not be rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    layout->addWidget(text);
    auto *row = new QHBoxLayout;
    auto *accept = new QPushButton(TrustViews::tr("&Accept the new certificate"), bar);
    accept->setObjectName(QStringLiteral("AcceptCertificate"));
    auto *keep = new QPushButton(TrustViews::tr("&Keep blocking"), bar);
    keep->setObjectName(QStringLiteral("KeepBlocking"));
    row->addStretch();
    row->addWidget(accept);
    row->addWidget(keep);
    layout->addLayout(row);
    // Hidden explicitly, or the bar would appear together with its parent; attachWindow() decides
    // whether to show it.
    bar->hide();
    return bar;
}
} // namespace

TrustViews::TrustViews(Peer &peer, TrustStore &trust, QObject *parent)
    : QObject(parent), m_peer(peer), m_trust(trust)
{
    connect(&m_trust, &TrustStore::changed, this, &TrustViews::refresh);
}

// Only windows created after this call get the trust widgets, so it has to run before the first
// chat opens.
void TrustViews::attach(MainWindow &main, PrivateWindows &chats)
{
    m_main = &main;
    // These callbacks capture this and, unlike the connections below, are not dropped when this
    // object is destroyed, so it must outlive main's use of them.
    main.setVerification(
        [this](const QString &ip) { return trustLine(ip); },
        [this](const QString &ip) { return m_trust.level(ip) == TrustStore::Level::Verified; });
    connect(&main, &MainWindow::verifyRequested, this,
            [this](const QString &ip) { openVerify(ip, m_main); });
    connect(&chats, &PrivateWindows::windowCreated, this, &TrustViews::attachWindow);
}

QString TrustViews::trustLine(const QString &address) const
{
    switch (m_trust.level(address)) {
    case TrustStore::Level::Unknown:
        return QString();
    case TrustStore::Level::Pinned:
        return tr("Not verified: compare the codes with Verify...");
    case TrustStore::Level::Verified:
        return tr("\u2714 Verified");
    case TrustStore::Level::Changed:
        return tr("Certificate changed: nothing is sent until you decide");
    }
    return QString();
}

// Falls back to the address when the contact is not in the list or has an empty nickname.
QString TrustViews::nicknameOf(const QString &address) const
{
    const Contact *c = m_peer.contacts().find(address);
    return c && !c->nickname.isEmpty() ? c->nickname : address;
}

// open() returns at once and the dialog deletes itself on closing, so the returned pointer must
// not be kept past that.
VerifyDialog *TrustViews::openVerify(const QString &address, QWidget *parent)
{
    auto *dialog = new VerifyDialog(m_trust, address, nicknameOf(address), parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

void TrustViews::attachWindow(PrivateWindow *window)
{
    auto *state = new QLabel(window);
    state->setObjectName(QStringLiteral("TrustState"));
    state->setTextFormat(Qt::PlainText);
    auto *verify = new QPushButton(tr("&Verify..."), window);
    verify->setObjectName(QStringLiteral("VerifyButton"));
    verify->setFlat(true);
    window->addStatusWidget(state);
    window->addStatusWidget(verify);
    QFrame *bar = makeWarningBar(window);
    window->setWarningPanel(bar);

    // The address is read at the click, not captured now, so the handler follows the window's
    // current session.
    connect(verify, &QPushButton::clicked, this, [this, window, bar] {
        const QString ip = addressOf(window);
        // While the key is changed, the decision comes first: the bar comes back.
        if (m_trust.level(ip) == TrustStore::Level::Changed)
            bar->show();
        else
            openVerify(ip, window);
    });
    // No widget is touched here: the bar and the sending block follow when the store's signal
    // reaches refresh().
    connect(bar->findChild<QPushButton *>(QStringLiteral("AcceptCertificate")),
            &QPushButton::clicked, this,
            [this, window] { m_trust.acceptChange(addressOf(window)); });
    // Only puts the bar away. The level stays Changed, so sending remains blocked, and the Verify
    // button brings the bar back.
    connect(bar->findChild<QPushButton *>(QStringLiteral("KeepBlocking")), &QPushButton::clicked,
            bar, &QWidget::hide);
    m_windows.append(window);
    refreshWindow(window);
    // A change seen while the bar was put away shows it again.
    bar->setVisible(m_trust.level(addressOf(window)) == TrustStore::Level::Changed);
}

void TrustViews::refresh(const QString &address)
{
    if (m_main)
        m_main->refreshVerificationMarks();
    // The entries are QPointers that turn null when their window is destroyed; they are purged
    // first because the loop dereferences each match.
    m_windows.removeAll(nullptr);
    for (const QPointer<PrivateWindow> &w : std::as_const(m_windows)) {
        if (addressOf(w) != address)
            continue;
        refreshWindow(w);
        // refreshWindow() leaves the bar alone, so its visibility is set here: it goes once the
        // level is no longer Changed.
        if (auto *bar = w->findChild<QFrame *>(QStringLiteral("LinkWarning")))
            bar->setVisible(m_trust.level(address) == TrustStore::Level::Changed);
    }
}

void TrustViews::refreshWindow(PrivateWindow *window)
{
    const QString ip = addressOf(window);
    const QString nick = nicknameOf(ip);
    const TrustStore::Level level = m_trust.level(ip);
    auto *state = window->findChild<QLabel *>(QStringLiteral("TrustState"));
    auto *verify = window->findChild<QPushButton *>(QStringLiteral("VerifyButton"));
    auto *text = window->findChild<QLabel *>(QStringLiteral("WarningText"));
    if (!state || !verify || !text)
        return;
    switch (level) {
    case TrustStore::Level::Unknown:
        state->setText(tr("not verified"));
        state->setToolTip(tr("No certificate of %1 is known yet: this chat goes over the plain "
                             "network, where anyone can write in their name.")
                              .arg(nick));
        state->setStyleSheet(QStringLiteral("color: #a05000;"));
        break;
    case TrustStore::Level::Pinned:
        state->setText(tr("not verified"));
        state->setToolTip(tr("The chat with %1 is encrypted, but you have not compared the "
                             "codes yet: click Verify...")
                              .arg(nick));
        state->setStyleSheet(QStringLiteral("color: #a05000;"));
        break;
    case TrustStore::Level::Verified:
        state->setText(tr("\u2714 verified"));
        state->setToolTip(
            tr("You compared the codes with %1: this is their certificate.").arg(nick));
        state->setStyleSheet(QStringLiteral("color: #008c00;"));
        break;
    case TrustStore::Level::Changed:
        state->setText(tr("certificate changed"));
        state->setToolTip(trustLine(ip));
        state->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
        break;
    }
    // With no certificate known there is nothing to compare codes against.
    verify->setEnabled(level != TrustStore::Level::Unknown);
    // Set at every level, so the text is ready before the bar is shown. One arg() call fills both
    // %1 places.
    text->setText(tr("The certificate of %1 has changed. It may be a new installation on their "
                     "computer, or someone else answering in their place: ask %1 before you "
                     "accept it. Nothing is sent until you decide.")
                      .arg(nick));
    // Only Changed blocks: Unknown and Pinned chats can still send, and leaving Changed lifts the
    // block on the next refresh.
    window->setSendingBlocked(level == TrustStore::Level::Changed);
}
