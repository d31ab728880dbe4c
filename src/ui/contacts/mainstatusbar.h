#pragma once

#include <QStatusBar>

class Peer;
class QLabel;

// The main window's status bar: the own state, or why nobody can reach us, and the last
// activity notice.
class MainStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    MainStatusBar(Peer &peer, QWidget *parent = nullptr);

private:
    void updateStatus();

    Peer &m_peer;
    QLabel *m_status = nullptr;
    QString m_statusText;
};
