#pragma once

class Peer;
class QString;
class QWidget;

// What the user is told once, when the main window is first seen (the log pane is
// usually hidden): nobody can reach us, or the settings cannot be saved.
class StartWarnings
{
public:
    explicit StartWarnings(Peer &peer) : m_peer(peer) {}

    // Opens the warnings that are due and were not shown yet, over parent.
    void showDue(QWidget *parent);

private:
    static void open(QWidget *parent, const QString &name, const QString &text);

    Peer &m_peer;
    bool m_networkWarned = false;
    bool m_storeWarned = false;
};
