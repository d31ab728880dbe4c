#pragma once

#include "transfer/filetransfers.h"

#include <QDialog>
#include <QFont>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class MainWindow;
class Peer;
class QCheckBox;
class QComboBox;
class QGroupBox;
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
    using FolderChooser = std::function<QString(const QString &initial, QWidget *parent)>;

    explicit OptionsDialog(Peer &peer, QWidget *parent = nullptr);

    void setFontChooser(FontChooser chooser) { m_fontChooser = std::move(chooser); }
    void setFileChooser(FileChooser chooser) { m_fileChooser = std::move(chooser); }
    void setFolderChooser(FolderChooser chooser) { m_folderChooser = std::move(chooser); }

    // The "File transfer..." page shows these; its button stays hidden until they are given.
    void setTransferSettings(const TransferSettings &settings);
    // The page's controls as settings (the given ones while the page was never opened).
    TransferSettings transferSettings() const;
    // "File transfer...": the page (null without settings). Taken with "OK" of the dialog.
    QDialog *showTransferOptions();
    // "Browse..." of the download folder.
    void chooseDownloadFolder();

    // The load: every control from its variable.
    void loadFromVariables();
    // "Change..." of the font: takes the chosen font at once, within the sizes below.
    void chooseFont();
    // "Change..." of the avatar: a picture file, stretched and shown, taken on "OK".
    void chooseAvatar();
    // "OK": false when the port was refused or the start on login could not be changed:
    // nothing was changed and the dialog stays open.
    bool confirm();
    // "Cancel": the variables stay as they were.
    void cancel();

    // The picture built in this run of the dialog, "" while none was chosen.
    QString newAvatarBody() const { return m_newAvatarBody; }
    void setNewAvatarBody(const QString &body) { m_newAvatarBody = body; }

    // The font sizes the chooser may give; others are brought within.
    static constexpr int kMinFontSize = 6;
    static constexpr int kMaxFontSize = 24;
    static constexpr int kMaxPinLength = 32;

Q_SIGNALS:
    // "OK" took the settings of the "File transfer" group.
    void transferSettingsConfirmed(const TransferSettings &settings);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildControls();
    void buildTransferPage();
    void loadTransferControls();
    void showPreview(const QString &body);
    // The port in the box, or nullopt when it is not a whole number from 1 to 65535.
    std::optional<int> portInBox() const;
    QString newHead() const;

    Peer &m_peer;
    FontChooser m_fontChooser;
    FileChooser m_fileChooser;
    FolderChooser m_folderChooser;
    TransferSettings m_transferSettings;
    bool m_hasTransferSettings = false;
    QString m_newAvatarBody;

    QCheckBox *m_silentLocalBuzz = nullptr;
    QCheckBox *m_silentRemoteBuzz = nullptr;
    QRadioButton *m_openMinimized = nullptr;
    QRadioButton *m_openOnTop = nullptr;
    QCheckBox *m_hideStatusChanges = nullptr;
    QCheckBox *m_keepClosedConversations = nullptr;
    QLineEdit *m_port = nullptr;
    QCheckBox *m_disableNotify = nullptr;
    QRadioButton *m_noAvatar = nullptr;
    QRadioButton *m_useAvatar = nullptr;
    QLabel *m_avatarPreview = nullptr;
    QPushButton *m_changeAvatar = nullptr;
    QCheckBox *m_disableLiveType = nullptr;
    QPushButton *m_changeFont = nullptr;
    QCheckBox *m_closeMinimizes = nullptr;
    QCheckBox *m_startOnLogin = nullptr; // shows whether the autostart entry exists
    QLineEdit *m_fingerprint = nullptr;
    QPushButton *m_transferButton = nullptr;
    QDialog *m_transferPage = nullptr; // made when first opened
    QComboBox *m_autoAccept = nullptr;
    QLineEdit *m_downloadFolder = nullptr;
    QCheckBox *m_allowHttp = nullptr;
    QLineEdit *m_pin = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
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
    // Where the dialog's "File transfer" group reads and writes; without it the group hides.
    void setTransferHooks(std::function<TransferSettings()> read,
                          std::function<void(const TransferSettings &)> apply);

private:
    Peer &m_peer;
    QPointer<OptionsDialog> m_dialog;
    std::function<TransferSettings()> m_readTransfer;
    std::function<void(const TransferSettings &)> m_applyTransfer;
};
