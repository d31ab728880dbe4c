/*
 * Shows up to two warning boxes, one for the network and one for the store, each fed by a reason
 * text the peer reports. showDue() can be called repeatedly: an empty reason leaves its flag down,
 * so a problem that turns up later is still told.
 */
#include "contacts/startwarnings.h"

#include "peer/peer.h"

#include <QCoreApplication>
#include <QMessageBox>

void StartWarnings::showDue(QWidget *parent)
{
    if (!m_networkWarned && !m_peer.networkProblem().isEmpty()) {
        m_networkWarned = true;
        open(parent, QStringLiteral("NetworkWarning"),
             QCoreApplication::translate("StartWarnings", "Nobody can reach you: ZOVI-Chat %1.\n\n"
                                                          "It tries again every few seconds.")
                 .arg(m_peer.networkProblem()));
    }
    if (!m_storeWarned && !m_peer.storeProblem().isEmpty()) {
        m_storeWarned = true;
        open(parent, QStringLiteral("StoreWarning"),
             QCoreApplication::translate("StartWarnings",
                                         "ZOVI-Chat cannot save its settings: %1.\n\nWhat "
                                         "changes in this session (new contacts, states, "
                                         "options) is lost at exit unless that is mended first.")
                 .arg(m_peer.storeProblem()));
    }
}

void StartWarnings::open(QWidget *parent, const QString &name, const QString &text)
{
    auto *box =
        new QMessageBox(QMessageBox::Warning, Peer::designTitle(), text, QMessageBox::Ok, parent);
    box->setObjectName(name);
    box->setTextFormat(Qt::PlainText); // the reasons name paths and system messages
    // open() returns at once, so nobody here keeps the box: it deletes itself when closed, and
    // both warnings can stand open together.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
