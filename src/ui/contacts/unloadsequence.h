#pragma once

#include "core/appsettings.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Peer;
class QWidget;

// The main window's unload, the orderly shutdown: the steps of the features' windows in
// the order they registered, then the goodbyes and the store, once.
class UnloadSequence
{
public:
    // A step that returns false cancels the shutdown.
    using Step = std::function<bool()>;
    // Asks "Retry" (true) or "Quit without saving" (false).
    using SaveFailurePrompt = std::function<bool(const QString &where)>;

    explicit UnloadSequence(Peer &peer) : m_peer(peer) {}

    void add(Step step) { m_steps.push_back(std::move(step)); }
    void setSaveFailurePrompt(SaveFailurePrompt prompt) { m_prompt = std::move(prompt); }

    // False when a step cancelled. The geometry is asked for after the steps. When the
    // settings cannot be written and askOnSaveFailure, the user may retry or quit without
    // saving; the question is a box over promptParent unless a prompt was set.
    bool run(const std::function<std::optional<MainGeometry>()> &geometry, bool askOnSaveFailure,
             QWidget *promptParent);

    bool running() const { return m_running; }
    bool done() const { return m_done; }
    // The last run could not write the settings (the file there is unchanged).
    bool saveFailed() const { return m_saveFailed; }

private:
    bool askRetry(const QString &where, QWidget *parent) const;

    Peer &m_peer;
    std::vector<Step> m_steps;
    SaveFailurePrompt m_prompt;
    bool m_running = false;
    bool m_done = false;
    bool m_saveFailed = false;
};
