/*
 * Keeps two labels in step with the peer's signals: the status text, which gives way to a fixed
 * notice while there is a network problem, and the activity text, set straight from its signal.
 */
#include "contacts/mainstatusbar.h"

#include "core/twips.h"
#include "peer/peer.h"

#include <QLabel>

MainStatusBar::MainStatusBar(Peer &peer, QWidget *parent) : QStatusBar(parent), m_peer(peer)
{
    setObjectName(QStringLiteral("StatusBar"));
    m_statusText = Peer::tr("Status: %1").arg(Peer::tr("ONLINE"));
    m_status = new QLabel(m_statusText, this);
    m_status->setObjectName(QStringLiteral("status"));
    auto *activity = new QLabel(this);
    activity->setObjectName(QStringLiteral("activity"));
    for (QLabel *panel : {m_status, activity}) {
        panel->setTextFormat(Qt::PlainText); // activity notices carry peers' nicknames
        panel->setContentsMargins(4, 0, 4, 0);
    }
    m_status->setMinimumWidth(twips::toPixelsX(this, 1800));
    addWidget(m_status);
    addWidget(activity, 1);

    // The text is stored even while a problem hides it, so updateStatus() can bring back the
    // latest one once networkProblem() is empty again.
    connect(&m_peer, &Peer::statusTextChanged, this, [this](const QString &text) {
        m_statusText = text;
        updateStatus();
    });
    connect(&m_peer, &Peer::networkStateChanged, this, &MainStatusBar::updateStatus);
    connect(&m_peer, &Peer::activityTextChanged, activity, &QLabel::setText);
}

void MainStatusBar::updateStatus()
{
    const QString problem = m_peer.networkProblem();
    // The reason is long for the narrow bar: it is in the tooltip, the log and the box.
    m_status->setText(problem.isEmpty() ? m_statusText : tr("Status: not connected"));
    // Without a problem this sets an empty string, which removes the earlier tooltip.
    m_status->setToolTip(problem);
}
