#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;
class TrustStore;

// frmVerify: the comparison code of our certificate and the contact's, read aloud by the
// two users; "They match" marks the contact verified.
class VerifyDialog : public QDialog
{
    Q_OBJECT
public:
    VerifyDialog(TrustStore &trust, const QString &address, const QString &nickname,
                 QWidget *parent = nullptr);

    QString address() const { return m_address; }
    // "1234...cdef" of a fingerprint: enough to tell two apart at a glance.
    static QString shortened(const QString &fingerprint);

    void match();
    void differ();

private:
    TrustStore &m_trust;
    QString m_address;
    QString m_nickname;
    QLabel *m_instructions = nullptr;
    QPushButton *m_match = nullptr;
    QPushButton *m_differ = nullptr;
    QPushButton *m_cancel = nullptr;
};
