#include "contacts/unloadsequence.h"

#include "core/settingsstore.h"
#include "peer/peer.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

bool UnloadSequence::run(const std::function<std::optional<MainGeometry>()> &geometry,
                         bool askOnSaveFailure, QWidget *promptParent)
{
    if (m_running)
        return m_done;
    m_running = true;
    // The windows of the features close first, in the order they registered; then every
    // contact hears that we leave and its row is stored, then the settings.
    for (const Step &step : m_steps) {
        if (!step()) {
            m_running = false;
            return false;
        }
    }
    bool saved = m_peer.storeOnShutdown(geometry());
    // The file on disk is still the old one; what this run changed is only in memory.
    while (!saved && askOnSaveFailure) {
        const QString where = m_peer.store().location();
        const bool retry = m_prompt ? m_prompt(where) : askRetry(where, promptParent);
        if (!retry)
            break;
        saved = m_peer.store().sync();
    }
    m_saveFailed = !saved;
    m_done = true;
    return true;
}

bool UnloadSequence::askRetry(const QString &where, QWidget *parent) const
{
    QMessageBox box(QMessageBox::Warning, Peer::designTitle(),
                    where.isEmpty()
                        ? QCoreApplication::translate(
                              "UnloadSequence",
                              "The settings and the contact list could not be saved.\n\n"
                              "The file there is unchanged: this session's changes are lost "
                              "unless saving works.")
                        : QCoreApplication::translate(
                              "UnloadSequence",
                              "The settings and the contact list could not be saved to %1.\n\n"
                              "The file there is unchanged: this session's changes are lost "
                              "unless saving works.")
                              .arg(where),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("SaveFailed"));
    box.setTextFormat(Qt::PlainText);
    QPushButton *retry = box.addButton(QCoreApplication::translate("UnloadSequence", "Retry"),
                                       QMessageBox::AcceptRole);
    QPushButton *quit =
        box.addButton(QCoreApplication::translate("UnloadSequence", "Quit without saving"),
                      QMessageBox::DestructiveRole);
    box.setDefaultButton(retry);
    box.setEscapeButton(quit); // Escape, the close box and a SIGTERM end without saving
    box.exec();
    return box.clickedButton() == retry;
}
