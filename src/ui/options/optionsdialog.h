#pragma once

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class MainWindow;
class Peer;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QRadioButton;

// frmOptions: the option variables as boxes, the transcript font and the own avatar. "OK"
// writes them back into the peer's variables, which the program reads when it needs
// them; the store is written at shutdown as always.
class OptionsDialog : public QDialog
{
    Q_OBJECT
public:
    // The platform's choosers, replaceable so that tests can answer them.
    using FontChooser = std::function<std::optional<QFont>(const QFont &initial, QWidget *parent)>;
    using FileChooser = std::function<QString(QWidget *parent)>;

    explicit OptionsDialog(Peer &peer, QWidget *parent = nullptr);

    void setFontChooser(FontChooser chooser) { m_fontChooser = std::move(chooser); }
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }

    // The load: every control from its variable.
    void loadFromVariables();
    // Handlers, callable as a click would call them.
    void fontBtnClick();
    void loadAvatarBtnClick();
    // False when the port was refused: nothing was changed and the dialog stays open.
    bool cmdOkClick();
    void command1Click();

    // The picture built in this run of the dialog, "" while none was chosen.
    QString NewAvatarBody;

    QCheckBox *localbuzz = nullptr;
    QCheckBox *remotebuzz = nullptr;
    QRadioButton *showminimized = nullptr;
    QRadioButton *showontop = nullptr;
    QCheckBox *statusonprivate = nullptr;
    QCheckBox *PrivateDestroyonClose = nullptr;
    QLineEdit *UDPPorttxt = nullptr;
    QCheckBox *DisableNotify = nullptr;
    QRadioButton *Option1 = nullptr;
    QRadioButton *Option2 = nullptr;
    QLabel *Picture2 = nullptr;
    QPushButton *LoadAvatarbtn = nullptr;
    QCheckBox *disablelivetype = nullptr;
    QPushButton *font_btn = nullptr;
    QCheckBox *XtoMinimizeCheck = nullptr;
    QPushButton *CmdOK = nullptr;
    QPushButton *Command1 = nullptr;

    // The font sizes the chooser may give; others are brought within.
    static constexpr int kMinFontSize = 6;
    static constexpr int kMaxFontSize = 24;

private:
    void buildControls();
    void showPreview(const QString &body);
    // The port in the box, or nullopt when it is not a whole number from 1 to 65535.
    std::optional<int> portInBox() const;
    QString newHead() const;

    Peer &m_peer;
    FontChooser m_fontChooser;
    FileChooser m_fileChooser;
};

// Tools > "&Options...": one dialog, opened without blocking the main window, or brought
// forward when it is open.
class OptionsControls : public QObject
{
    Q_OBJECT
public:
    explicit OptionsControls(Peer &peer, QObject *parent = nullptr);
    ~OptionsControls() override;

    void attach(MainWindow &main);
    OptionsDialog *show(QWidget *parent);
    OptionsDialog *dialog() const { return m_dialog; }

private:
    Peer &m_peer;
    QPointer<OptionsDialog> m_dialog;
};
