#pragma once

#include <QObject>

class ImageList;
class OwnStatusChooser;
class Peer;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QStatusBar;
class QWidget;
struct StatusPanels;

// The own status of the main window: the status combo in the menu bar's corner, the
// panel that makes a personalized state, and the auto-reply switch and text of the busy
// and away states.
class OwnStatusControls : public QObject
{
    Q_OBJECT
public:
    // The panels open over body; the combo sits in the menu bar, the switch in the status bar.
    OwnStatusControls(Peer &peer, OwnStatusChooser &chooser, const ImageList &icons, QWidget *body,
                      QMenuBar *menuBar, QStatusBar *statusBar);

    // The entries of both combos, the first one chosen.
    void fillCombos();
    // The panels: the personalized one under the combo at top, the auto-reply one ending
    // above bottom.
    void place(int left, int top, int width, int bottom);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPersonalizedPanel(QWidget *body);
    void buildAutoReply(QWidget *body, QStatusBar *statusBar);
    void ownStateChosen(int index);
    void confirmPersonalizedState();
    void applyPanels(const StatusPanels &p);

    Peer &m_peer;
    OwnStatusChooser &m_chooser;
    const ImageList &m_icons;
    QComboBox *m_states = nullptr;
    QGroupBox *m_personalizedPanel = nullptr;
    QComboBox *m_personalizedState = nullptr;
    QLineEdit *m_personalizedMessage = nullptr;
    QCheckBox *m_autoReplyOn = nullptr;
    QPushButton *m_autoReplySet = nullptr;
    QGroupBox *m_autoReplyPanel = nullptr;
    QLineEdit *m_autoReplyText = nullptr;
};
