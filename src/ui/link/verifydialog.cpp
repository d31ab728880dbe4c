#include "link/verifydialog.h"

#include "link/trust.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QLabel *plainLabel(const QString &name, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    // Nicknames come from the network: never markup.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}
} // namespace

VerifyDialog::VerifyDialog(TrustStore &trust, const QString &address, const QString &nickname,
                           QWidget *parent)
    : QDialog(parent), m_trust(trust), m_address(address), m_nickname(nickname)
{
    setObjectName(QStringLiteral("frmVerify"));
    setWindowTitle(tr("Verify %1").arg(nickname));
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    setMinimumWidth(fontMetrics().averageCharWidth() * 60);

    const QString code = trust.codeFor(address);
    const TrustStore::Entry entry = trust.entry(address);
    auto *codeLabel = plainLabel(QStringLiteral("Code"), this);
    codeLabel->setAlignment(Qt::AlignCenter);
    codeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (code.isEmpty()) {
        codeLabel->setText(tr("No code yet: the certificate of %1 is not known.").arg(nickname));
    } else {
        QFont big = codeLabel->font();
        big.setPointSizeF(big.pointSizeF() * 2);
        big.setBold(true);
        big.setFamily(QStringLiteral("monospace"));
        codeLabel->setFont(big);
        codeLabel->setText(code);
    }
    layout->addWidget(codeLabel);

    m_instructions = plainLabel(QStringLiteral("Instructions"), this);
    m_instructions->setText(
        tr("Read the code to %1, in person or by phone; it must be the same on both screens.")
            .arg(nickname));
    layout->addWidget(m_instructions);

    auto *own = plainLabel(QStringLiteral("OwnFingerprint"), this);
    own->setText(tr("Your certificate: %1").arg(shortened(trust.ownFingerprint())));
    own->setToolTip(trust.ownFingerprint());
    layout->addWidget(own);
    auto *theirs = plainLabel(QStringLiteral("TheirFingerprint"), this);
    theirs->setText(tr("Certificate of %1: %2").arg(nickname, shortened(entry.fingerprint)));
    theirs->setToolTip(entry.fingerprint);
    layout->addWidget(theirs);

    auto *buttons = new QDialogButtonBox(this);
    m_match = buttons->addButton(tr("They &match"), QDialogButtonBox::AcceptRole);
    m_match->setObjectName(QStringLiteral("TheyMatch"));
    m_differ = buttons->addButton(tr("They &differ"), QDialogButtonBox::ActionRole);
    m_differ->setObjectName(QStringLiteral("TheyDiffer"));
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    m_cancel->setObjectName(QStringLiteral("Cancel"));
    // Codes of a key that changed would vouch for neither key.
    const bool comparable = !code.isEmpty() && entry.changedTo.isEmpty();
    m_match->setEnabled(comparable);
    m_differ->setEnabled(comparable);
    // Enter must never vouch for anyone: in a dialog the focused button would take Return
    // (the first one has the focus on opening), so only Cancel may.
    m_match->setAutoDefault(false);
    m_differ->setAutoDefault(false);
    m_cancel->setDefault(true);
    layout->addWidget(buttons);
    connect(m_match, &QPushButton::clicked, this, &VerifyDialog::match);
    connect(m_differ, &QPushButton::clicked, this, &VerifyDialog::differ);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QString VerifyDialog::shortened(const QString &fingerprint)
{
    if (fingerprint.size() <= 16)
        return fingerprint.isEmpty() ? tr("unknown") : fingerprint;
    return fingerprint.left(8) + QStringLiteral("\u2026") + fingerprint.right(8);
}

void VerifyDialog::match()
{
    m_trust.markVerified(m_address);
    accept();
}

void VerifyDialog::differ()
{
    // The pin stays as it was: another key would only be a guess. The user is told what
    // it means and the dialog stays open to be read.
    m_instructions->setText(
        tr("The codes differ: someone may be standing between you and %1. %1 stays not "
           "verified; do not send anything confidential until you have compared them again.")
            .arg(m_nickname));
    m_instructions->setStyleSheet(QStringLiteral("color: #b00000;"));
    m_match->setEnabled(false);
    m_differ->setEnabled(false);
    m_cancel->setText(tr("Close"));
}
