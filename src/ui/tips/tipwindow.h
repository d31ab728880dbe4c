#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class MainWindow;
class Peer;
class QBoxLayout;
class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TipReader;

// frmTipOfTheDay: one tip at a time from the data file "tips" (beside the program in a
// build tree, else in the installed data folder).
class TipWindow : public QWidget
{
    Q_OBJECT
public:
    TipWindow(Peer &peer, const QString &tipFile, QWidget *parent = nullptr);
    ~TipWindow() override;

    // "Next Tip".
    void showNextTip();
    int tipNumber() const;

    // Where the program looks for its tips: beside the program, else the installed data.
    static QString defaultTipFile();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void showTip();
    // Sized to its contents in its font and the scale, within the screen's free area.
    void fitToScreen();
    Peer &m_peer;
    std::unique_ptr<TipReader> m_reader;
    QLabel *m_heading = nullptr;
    QPlainTextEdit *m_tipText = nullptr;
    QCheckBox *m_showAtStartup = nullptr;
    QPushButton *m_next = nullptr;
    QPushButton *m_close = nullptr;
    QBoxLayout *m_foot = nullptr; // the check box, and the buttons beside it or under it
};

// Help > "&Tip of the day..." and the tip at start: one window, loaded when it is not.
class TipControls : public QObject
{
    Q_OBJECT
public:
    TipControls(Peer &peer, QString tipFile = QString(), QObject *parent = nullptr);
    ~TipControls() override;
    void attach(MainWindow &main);
    TipWindow *show();
    // When "TipOTDay" says so.
    void showAtStartup();
    TipWindow *window() const { return m_window; }

private:
    Peer &m_peer;
    QString m_file;
    QPointer<TipWindow> m_window;
};
