/*
 * Turns the state of file transfers into text and widgets, and lists the nearby devices that files
 * can be sent to. The transfertext functions make the wording from a TransferInfo, and the offer
 * and progress views put it on screen. TransferPanel keeps one view per transfer id, swaps an
 * offer for a progress view once it is answered, and removes finished transfers after a delay. The
 * widgets carry out no transfer themselves: choices leave as signals with the transfer id or the
 * device address, and new states come back in through setInfo, showTransfer and setDevices.
 */
#include "transfer/transferviews.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {
// For texts picked at run time, such as the unit table in size(). They must be marked with
// QT_TRANSLATE_NOOP in the same context, or the translation tools do not find them.
QString tx(const char *text)
{
    return QCoreApplication::translate("TransferText", text);
}

// Names and messages come from the other side: one line, never markup, bounded.
QString cut(const QString &text, int max)
{
    QString line = deviceinfo::plainLine(text, 4 * max);
    if (line.size() <= max)
        return line;
    // Cut in the middle, so that the end of a name, where a file extension stands, stays readable.
    // For max 60 the head is 59 * 2 / 3 = 39 and the tail 20, which with the ellipsis makes 60
    // again.
    const int head = (max - 1) * 2 / 3;
    const int tail = max - 1 - head;
    return line.left(head) + QChar(0x2026) + line.right(tail);
}

QLabel *plainLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    // A QLabel otherwise guesses the format and would render a name that looks like HTML as rich
    // text.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

QString countText(const TransferInfo &info)
{
    const QString files = info.fileCount == 1
                              ? QCoreApplication::translate("TransferText", "1 file")
                              : QCoreApplication::translate("TransferText", "%1 files")
                                    .arg(QLocale().toString(info.fileCount));
    // The folder form wraps the count: 3 files in a folder read "a folder of 3 files".
    return info.folder ? QCoreApplication::translate("TransferText", "a folder of %1").arg(files)
                       : files;
}

constexpr int kNameLength = 60;
constexpr int kMessageLength = 200;
} // namespace

namespace transfertext {
QString size(qint64 bytes)
{
    // Below 1000 the exact count is shown, without a decimal; a negative count reads as 0 bytes.
    if (bytes < 1000)
        return QCoreApplication::translate("TransferText", "%1 bytes")
            .arg(QLocale().toString(qMax<qint64>(bytes, 0)));
    static const char *const units[] = {
        QT_TRANSLATE_NOOP("TransferText", "%1 kB"), QT_TRANSLATE_NOOP("TransferText", "%1 MB"),
        QT_TRANSLATE_NOOP("TransferText", "%1 GB"), QT_TRANSLATE_NOOP("TransferText", "%1 TB"),
        QT_TRANSLATE_NOOP("TransferText", "%1 PB")};
    double value = double(bytes) / 1000.0;
    int unit = 0;
    // Rounded to one decimal it must stay below 1000, or "1000.0 kB" would show.
    while (value >= 999.95 && unit < 4) {
        // 999,960 bytes start as 999.96 kB, which would round to 1000.0, so they are divided once
        // more and read "1.0 MB"; 999,940 bytes stay "999.9 kB". The limit of 4 keeps the index
        // inside the table, so larger values stay in the last unit.
        value /= 1000.0;
        ++unit;
    }
    return tx(units[unit]).arg(QLocale().toString(value, 'f', 1));
}

QString speed(double bytesPerSecond)
{
    // Rounded to whole bytes first, then worded like a size: 1500.4 becomes 1500 and reads "1.5
    // kB/s". A negative speed counts as 0.
    return QCoreApplication::translate("TransferText", "%1/s")
        .arg(size(qint64(std::llround(qMax(0.0, bytesPerSecond)))));
}

QString duration(int seconds)
{
    // Shows at most two units and leaves out a second one that is zero: 120 gives "2 min", 3599
    // gives "59 min 59 s". From an hour on the seconds are dropped, so 3725 gives "1 h 2 min".
    seconds = qMax(0, seconds);
    if (seconds < 60)
        return QCoreApplication::translate("TransferText", "%1 s").arg(seconds);
    if (seconds < 3600) {
        const int s = seconds % 60;
        return s ? QCoreApplication::translate("TransferText", "%1 min %2 s")
                       .arg(seconds / 60)
                       .arg(s)
                 : QCoreApplication::translate("TransferText", "%1 min").arg(seconds / 60);
    }
    const int m = seconds / 60 % 60;
    return m ? QCoreApplication::translate("TransferText", "%1 h %2 min").arg(seconds / 3600).arg(m)
             : QCoreApplication::translate("TransferText", "%1 h").arg(seconds / 3600);
}

QString progress(const TransferInfo &info)
{
    QString text = QCoreApplication::translate("TransferText", "%1 of %2")
                       .arg(size(info.doneBytes), size(info.totalBytes));
    // Speed and time left are added only when known: a speed of 0 and a negative number of seconds
    // count as unknown. In full it reads like "1.5 MB of 3.0 MB, 500.0 kB/s, 3 s left".
    if (info.bytesPerSecond > 0)
        text += QCoreApplication::translate("TransferText", ", %1").arg(speed(info.bytesPerSecond));
    if (info.secondsLeft >= 0)
        text += QCoreApplication::translate("TransferText", ", %1 left")
                    .arg(duration(info.secondsLeft));
    return text;
}

QString names(const QStringList &list, int count, int shown)
{
    QStringList picked;
    for (const QString &n : list) {
        if (picked.size() >= shown)
            break;
        picked << cut(n, kNameLength);
    }
    const QString joined = picked.join(QStringLiteral(", "));
    // The list may hold fewer names than the transfer has files, so the larger of the two numbers
    // counts. Five names, a count of 12 and three shown give "a, b, c and 9 more".
    const int more = qMax(count, int(list.size())) - int(picked.size());
    if (more <= 0)
        return joined;
    // With no name to show, "and 12 more" would have nothing before it, so the plain count is
    // returned: "12 files".
    if (picked.isEmpty()) {
        TransferInfo unnamed;
        unnamed.fileCount = more;
        return countText(unnamed);
    }
    return QCoreApplication::translate("TransferText", "%1 and %2 more").arg(joined).arg(more);
}

QString heading(const TransferInfo &info)
{
    const QString who = cut(info.name, kNameLength);
    const QString what = QCoreApplication::translate("TransferText", "%1, %2")
                             .arg(countText(info), size(info.totalBytes));
    // The two-argument arg() fills both places in one pass, so a "%2" inside a device name is not
    // taken for a place to fill.
    return info.direction == TransferInfo::Direction::Outgoing
               ? QCoreApplication::translate("TransferText", "To %1: %2").arg(who, what)
               : QCoreApplication::translate("TransferText", "From %1: %2").arg(who, what);
}

QString status(const TransferInfo &info)
{
    const QString who = cut(info.name, kNameLength);
    switch (info.state) {
    case TransferInfo::State::Collecting:
        return QCoreApplication::translate("TransferText", "Listing the files...");
    case TransferInfo::State::Waiting:
        return QCoreApplication::translate("TransferText", "waiting for %1").arg(who);
    case TransferInfo::State::PinRequired:
        return QCoreApplication::translate("TransferText", "waiting for the PIN that %1 asks for")
            .arg(who);
    case TransferInfo::State::Offered:
        return QCoreApplication::translate("TransferText", "waiting for your answer");
    case TransferInfo::State::Running:
        return progress(info);
    // status() words the states still under way and summary() the ended ones, and each passes the
    // rest to the other. A new state needs a case in one of them, or the two defaults would call
    // each other without end.
    default:
        return summary(info);
    }
}

QString summary(const TransferInfo &info)
{
    const QString who = cut(info.name, kNameLength);
    const QString why = cut(info.message, kMessageLength);
    const bool out = info.direction == TransferInfo::Direction::Outgoing;
    switch (info.state) {
    case TransferInfo::State::Done: {
        QString text = out ? QCoreApplication::translate("TransferText", "Sent: %1, %2")
                                 .arg(countText(info), size(info.totalBytes))
                           : QCoreApplication::translate("TransferText", "Received: %1, %2")
                                 .arg(countText(info), size(info.totalBytes));
        // The time is left out when the start is not set or the end lies before it. Adding 500
        // rounds to the nearest second: 2600 ms give 3100 / 1000 = 3, so "in 3 s".
        if (info.startedMs > 0 && info.endedMs >= info.startedMs)
            text += QCoreApplication::translate("TransferText", " in %1")
                        .arg(duration(int((info.endedMs - info.startedMs + 500) / 1000)));
        // Done does not mean that each file arrived; files that failed are added to the same line.
        if (info.failedFiles > 0)
            text += info.failedFiles == 1
                        ? QCoreApplication::translate("TransferText", "; 1 file failed")
                        : QCoreApplication::translate("TransferText", "; %1 files failed")
                              .arg(QLocale().toString(info.failedFiles));
        return text;
    }
    case TransferInfo::State::Declined:
        // A reason, when there is one, replaces the wording that names the other side.
        if (!why.isEmpty())
            return QCoreApplication::translate("TransferText", "Declined: %1").arg(why);
        return out ? QCoreApplication::translate("TransferText", "%1 declined the files").arg(who)
                   : QCoreApplication::translate("TransferText", "Declined");
    case TransferInfo::State::Cancelled:
        return why.isEmpty()
                   ? QCoreApplication::translate("TransferText", "Cancelled")
                   : QCoreApplication::translate("TransferText", "Cancelled: %1").arg(why);
    case TransferInfo::State::Failed:
        return QCoreApplication::translate("TransferText", "Failed: %1")
            .arg(why.isEmpty() ? QCoreApplication::translate("TransferText", "no reason given")
                               : why);
    default:
        // Reached for states that have not ended, which status() words itself.
        return status(info);
    }
}
} // namespace transfertext

TransferChoosers TransferChoosers::platform()
{
    // The choosers are plain function objects, so a caller can put others in place of these
    // dialogs. A cancelled dialog returns an empty list or string, which the callers take as no
    // choice.
    TransferChoosers c;
    c.files = [](QWidget *parent) {
        return QFileDialog::getOpenFileNames(
            parent, QCoreApplication::translate("TransferText", "Send file(s)"));
    };
    c.folder = [](QWidget *parent) {
        return QFileDialog::getExistingDirectory(
            parent, QCoreApplication::translate("TransferText", "Choose a folder"));
    };
    return c;
}

// ---------------------------------------------------------------------------------------

TransferOfferView::TransferOfferView(const TransferInfo &info, QWidget *parent)
    : QWidget(parent), m_id(info.id), m_chooseFolder(TransferChoosers::platform().folder)
{
    setObjectName(QStringLiteral("TransferOffer"));
    m_heading = plainLabel(this, "TransferHeading");
    QFont bold = m_heading->font();
    bold.setBold(true);
    m_heading->setFont(bold);
    m_names = plainLabel(this, "TransferNames");
    m_accept = new QPushButton(tr("Accept"), this);
    m_accept->setObjectName(QStringLiteral("TransferAccept"));
    m_saveTo = new QPushButton(tr("Save to..."), this);
    m_saveTo->setObjectName(QStringLiteral("TransferSaveTo"));
    m_decline = new QPushButton(tr("Decline"), this);
    m_decline->setObjectName(QStringLiteral("TransferDecline"));
    connect(m_accept, &QPushButton::clicked, this, &TransferOfferView::accept);
    connect(m_saveTo, &QPushButton::clicked, this, &TransferOfferView::saveTo);
    connect(m_decline, &QPushButton::clicked, this, &TransferOfferView::decline);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_accept);
    buttons->addWidget(m_saveTo);
    buttons->addWidget(m_decline);
    buttons->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_heading);
    layout->addWidget(m_names);
    layout->addLayout(buttons);
    // Comes last because setInfo writes into the labels made above.
    setInfo(info);
}

void TransferOfferView::setInfo(const TransferInfo &info)
{
    // Called again when an offer changes, so the id is taken anew along with the texts; the
    // buttons send whatever id is held when they are clicked.
    m_id = info.id;
    const QString what = QCoreApplication::translate("TransferText", "%1, %2")
                             .arg(countText(info), transfertext::size(info.totalBytes));
    m_heading->setText(tr("%1 wants to send you %2").arg(cut(info.name, kNameLength), what));
    m_names->setText(transfertext::names(info.fileNames, info.fileCount));
    // The label shows only some of the names; the tooltip has those of the whole list, one to a
    // line and each cut to length.
    QStringList all;
    for (const QString &n : info.fileNames)
        all << cut(n, kNameLength);
    m_names->setToolTip(all.join(QLatin1Char('\n')));
}

void TransferOfferView::setFolderChooser(std::function<QString(QWidget *)> chooser)
{
    m_chooseFolder = std::move(chooser);
}

void TransferOfferView::accept()
{
    // An empty folder means that the user named none; saveTo() never sends one, so the receiver
    // can tell the two apart.
    Q_EMIT accepted(m_id, QString());
}

void TransferOfferView::saveTo()
{
    // A cancelled dialog, or no chooser at all, gives an empty string; nothing is sent then and
    // the offer stays open for another answer.
    const QString folder = m_chooseFolder ? m_chooseFolder(this) : QString();
    if (!folder.isEmpty())
        Q_EMIT accepted(m_id, folder);
}

void TransferOfferView::decline()
{
    Q_EMIT declined(m_id);
}

// ---------------------------------------------------------------------------------------

TransferProgressView::TransferProgressView(const TransferInfo &info, QWidget *parent)
    : QWidget(parent), m_id(info.id)
{
    setObjectName(QStringLiteral("TransferProgress"));
    m_heading = plainLabel(this, "TransferHeading");
    // The heading keeps to one line, as it shares its row with the close button.
    m_heading->setWordWrap(false);
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("TransferBar"));
    m_bar->setTextVisible(false);
    m_bar->setMaximumHeight(m_bar->fontMetrics().height());
    m_figures = plainLabel(this, "TransferFigures");
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("TransferCancel"));
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("TransferClose"));
    m_close->setText(QStringLiteral("\u00d7"));
    m_close->setToolTip(tr("Remove from the list"));
    m_close->setAutoRaise(true);
    // The id is read at the click and not captured when connecting, so it follows setInfo.
    connect(m_cancel, &QPushButton::clicked, this, [this] { Q_EMIT cancelRequested(m_id); });
    connect(m_close, &QToolButton::clicked, this, [this] { Q_EMIT closeRequested(m_id); });

    auto *top = new QHBoxLayout;
    top->addWidget(m_heading, 1);
    top->addWidget(m_close);
    auto *row = new QHBoxLayout;
    row->addWidget(m_bar, 1);
    row->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addLayout(row);
    layout->addWidget(m_figures);
    setInfo(info);
}

void TransferProgressView::setInfo(const TransferInfo &info)
{
    m_id = info.id;
    m_finished = info.finished();
    m_heading->setText(transfertext::heading(info));
    m_heading->setToolTip(m_heading->text());
    // Listing files is work under way; waiting for a person is not, and a moving bar would
    // read as a transfer that runs.
    if (info.state == TransferInfo::State::Collecting) {
        // An empty range makes QProgressBar show a busy indicator without a value.
        m_bar->setRange(0, 0);
    } else {
        // Per mille: the byte counts do not fit an int.
        m_bar->setRange(0, 1000);
        // 1,500,000 of 3,000,000 bytes give 500. The bound keeps the bar in range should more
        // bytes be reported than the total. A total of 0 cannot be divided by, so the bar stays
        // empty until the state is Done and is full then.
        const int done =
            info.totalBytes > 0
                ? int(qBound(qint64(0), info.doneBytes * 1000 / info.totalBytes, qint64(1000)))
                : (info.state == TransferInfo::State::Done ? 1000 : 0);
        m_bar->setValue(done);
    }
    m_figures->setText(m_finished ? transfertext::summary(info) : transfertext::status(info));
    // Bar and Cancel belong to a transfer under way, the close button to one that has ended, so
    // Cancel and close are never offered together.
    m_bar->setVisible(!m_finished);
    m_cancel->setVisible(!m_finished);
    m_close->setVisible(m_finished);
}

// ---------------------------------------------------------------------------------------

TransferPanel::TransferPanel(QWidget *parent)
    : QWidget(parent), m_chooseFolder(TransferChoosers::platform().folder)
{
    setObjectName(QStringLiteral("TransferPanel"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(2);
    // An empty panel takes no room in its window; insertView shows it and removeTransfer hides it
    // again.
    setVisible(false);
}

void TransferPanel::setFolderChooser(std::function<QString(QWidget *)> chooser)
{
    m_chooseFolder = std::move(chooser);
    // Offers already on screen get the new chooser here, and later ones when showTransfer makes
    // them.
    for (QWidget *v : std::as_const(m_views))
        if (auto *offer = qobject_cast<TransferOfferView *>(v))
            offer->setFolderChooser(m_chooseFolder);
}

void TransferPanel::showTransfer(const TransferInfo &info)
{
    // The entry point for each change of a transfer. The view must fit the state: an incoming
    // transfer that awaits an answer needs an offer view, anything else a progress view. A view of
    // the right class is updated in place, otherwise a new one takes over.
    QWidget *old = m_views.value(info.id);
    const bool offer = info.direction == TransferInfo::Direction::Incoming &&
                       info.state == TransferInfo::State::Offered;
    if (offer) {
        // The cast gives null both for an unknown id and for a view of the other class, so either
        // case goes on to build a new view.
        if (auto *o = qobject_cast<TransferOfferView *>(old)) {
            o->setInfo(info);
            return;
        }
        auto *o = new TransferOfferView(info, this);
        o->setFolderChooser(m_chooseFolder);
        // Passed on signal to signal, so users of the panel connect once and need not know the
        // single views.
        connect(o, &TransferOfferView::accepted, this, &TransferPanel::accepted);
        connect(o, &TransferOfferView::declined, this, &TransferPanel::declined);
        insertView(info.id, o);
        return;
    }
    auto *p = qobject_cast<TransferProgressView *>(old);
    if (p) {
        p->setInfo(info);
    } else {
        p = new TransferProgressView(info, this);
        connect(p, &TransferProgressView::cancelRequested, this, &TransferPanel::cancelRequested);
        // Unlike a cancel, this stays inside the panel: it takes the row away and tells nobody
        // about the transfer.
        connect(p, &TransferProgressView::closeRequested, this, &TransferPanel::removeTransfer);
        insertView(info.id, p);
    }
    // This also covers an offer that ended without running, for instance a declined one: its
    // progress view shows the summary for a while and then goes.
    if (info.finished())
        scheduleRemoval(info.id);
}

void TransferPanel::insertView(int id, QWidget *view)
{
    QWidget *old = m_views.value(id);
    // The new view takes the place of the old one, so rows do not jump when an offer becomes a
    // transfer. For a new id the index is -1, which insertWidget takes as the end.
    const int at = old ? m_layout->indexOf(old) : -1;
    if (old) {
        old->hide();
        // Deleted later and not at once, because this can run inside a signal that the old view's
        // own button sent. Hiding it first avoids showing both views until then.
        old->deleteLater();
    }
    m_layout->insertWidget(at, view);
    m_views.insert(id, view);
    setVisible(true);
}

void TransferPanel::scheduleRemoval(int id)
{
    // The first call sets the time; further updates of a finished transfer do not start it again.
    if (m_lingering.contains(id))
        return;
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setInterval(m_lingerMs);
    connect(timer, &QTimer::timeout, this, [this, id] { removeTransfer(id); });
    m_lingering.insert(id, timer);
    timer->start();
}

void TransferPanel::removeTransfer(int id)
{
    // Reached from the timer and from the close button. Taking the timer out here covers a row
    // closed by hand before its time, and deleteLater is needed because the timer may be the one
    // calling.
    if (QTimer *t = m_lingering.take(id))
        t->deleteLater();
    QWidget *v = m_views.take(id);
    // An id that is unknown or already removed ends here, so emptied() is not sent twice for the
    // same last row.
    if (!v)
        return;
    v->hide();
    v->deleteLater();
    if (m_views.isEmpty()) {
        setVisible(false);
        Q_EMIT emptied();
    }
}

// ---------------------------------------------------------------------------------------

TransferWindow::TransferWindow(const QString &address, const QString &name, QWidget *parent)
    : QWidget(parent, Qt::Window), m_address(address)
{
    setObjectName(QStringLiteral("frmTransfer"));
    setWindowTitle(tr("File transfer - %1").arg(cut(name, kNameLength)));
    auto *layout = new QVBoxLayout(this);
    auto *who = plainLabel(this, "TransferDevice");
    who->setText(tr("%1 at %2").arg(cut(name, kNameLength), address));
    m_panel = new TransferPanel(this);
    layout->addWidget(who);
    layout->addWidget(m_panel);
    // Takes up the spare height, so the rows stay at the top of a taller window.
    layout->addStretch();
    resize(440, 160);
}

// ---------------------------------------------------------------------------------------

NearbyDevicesWindow::NearbyDevicesWindow(QWidget *parent)
    : QWidget(parent, Qt::Window), m_choosers(TransferChoosers::platform())
{
    setObjectName(QStringLiteral("frmNearby"));
    setWindowTitle(tr("Nearby devices"));
    m_table = new QTableWidget(0, 4, this);
    m_table->setObjectName(QStringLiteral("NearbyTable"));
    m_table->setHorizontalHeaderLabels({tr("Name"), tr("Type"), tr("Address"), tr("Fingerprint")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    // With sorting on, a row could move as soon as its first cell is set, and setDevices would put
    // the other cells in the wrong row. The devices therefore keep the order of the caller.
    m_table->setSortingEnabled(false);
    m_empty = new QLabel(tr("No device that takes files has been heard on the network yet."), this);
    m_empty->setObjectName(QStringLiteral("NearbyEmpty"));
    m_empty->setWordWrap(true);
    m_sendFiles = new QPushButton(tr("Send file(s)..."), this);
    m_sendFiles->setObjectName(QStringLiteral("NearbySendFiles"));
    m_sendFolder = new QPushButton(tr("Send folder..."), this);
    m_sendFolder->setObjectName(QStringLiteral("NearbySendFolder"));
    connect(m_sendFiles, &QPushButton::clicked, this, &NearbyDevicesWindow::sendFiles);
    connect(m_sendFolder, &QPushButton::clicked, this, &NearbyDevicesWindow::sendFolder);
    connect(m_table, &QTableWidget::itemSelectionChanged, this,
            &NearbyDevicesWindow::updateButtons);
    // A double click works like "Send file(s)..." for the row, which the first click has selected.
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &NearbyDevicesWindow::sendFiles);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_sendFiles);
    buttons->addWidget(m_sendFolder);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_table, 1);
    layout->addWidget(m_empty);
    layout->addLayout(buttons);
    resize(620, 280);
    // Starts with an empty list, which shows the note and disables the buttons.
    setDevices({});
}

QString NearbyDevicesWindow::shortFingerprint(const QString &fingerprint)
{
    constexpr int kShown = 12;
    // Cut to 48 characters first, which keeps the first 31 of a longer text, so the 12 shown are
    // still its true beginning. A fingerprint of 12 characters or fewer is shown whole.
    const QString f = cut(fingerprint, 4 * kShown);
    return f.size() <= kShown ? f : f.left(kShown) + QChar(0x2026);
}

void NearbyDevicesWindow::setDevices(const std::vector<DiscoveredDevice> &devices)
{
    // The table is rebuilt on each call, so the selection is remembered by fingerprint: a row
    // number may stand for another device afterwards, and an address may have changed.
    QString selectedFingerprint;
    if (const QList<QTableWidgetItem *> sel = m_table->selectedItems(); !sel.isEmpty())
        selectedFingerprint = m_table->item(sel.first()->row(), 0)->data(Qt::UserRole).toString();
    // Keeps itemSelectionChanged from calling updateButtons on a half-filled table; the call at
    // the end makes up for it.
    const QSignalBlocker block(m_table);
    m_table->clearContents();
    m_table->setRowCount(int(devices.size()));
    int reselect = -1;
    for (int row = 0; row < int(devices.size()); ++row) {
        const DiscoveredDevice &d = devices[size_t(row)];
        const QString type = cut(d.info.deviceType, 20);
        const QString model = cut(d.info.deviceModel, 40);
        auto *alias = new QTableWidgetItem(cut(d.info.alias, kNameLength));
        // The first cell carries the uncut fingerprint and the address for its row. The selection
        // code reads them from column 0, so they have to stay there if columns are moved.
        alias->setData(Qt::UserRole, d.info.fingerprint);
        alias->setData(Qt::UserRole + 1, d.address);
        auto *typeItem =
            new QTableWidgetItem(model.isEmpty() ? type : tr("%1 (%2)").arg(type, model));
        auto *address = new QTableWidgetItem(d.address);
        auto *fp = new QTableWidgetItem(shortFingerprint(d.info.fingerprint));
        fp->setToolTip(cut(d.info.fingerprint, 4 * 64));
        fp->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        m_table->setItem(row, 0, alias);
        m_table->setItem(row, 1, typeItem);
        m_table->setItem(row, 2, address);
        m_table->setItem(row, 3, fp);
        // Devices without a fingerprint cannot be told apart by it, so an empty one never restores
        // a selection.
        if (!selectedFingerprint.isEmpty() && d.info.fingerprint == selectedFingerprint)
            reselect = row;
    }
    if (reselect >= 0)
        m_table->selectRow(reselect);
    m_table->resizeColumnsToContents();
    m_empty->setVisible(devices.empty());
    updateButtons();
}

QString NearbyDevicesWindow::selectedAddress() const
{
    const QList<QTableWidgetItem *> sel = m_table->selectedItems();
    if (sel.isEmpty())
        return QString();
    // Any selected cell gives the row; the address comes from the data of its first cell and not
    // from the visible text.
    return m_table->item(sel.first()->row(), 0)->data(Qt::UserRole + 1).toString();
}

void NearbyDevicesWindow::updateButtons()
{
    const bool any = !selectedAddress().isEmpty();
    m_sendFiles->setEnabled(any);
    m_sendFolder->setEnabled(any);
}

void NearbyDevicesWindow::sendFiles()
{
    // Read before the dialog opens, as the device list may be rebuilt while the user is choosing;
    // the files go to the device selected at the click.
    const QString address = selectedAddress();
    if (address.isEmpty() || !m_choosers.files)
        return;
    const QStringList paths = m_choosers.files(this);
    if (!paths.isEmpty())
        Q_EMIT sendRequested(address, paths);
}

void NearbyDevicesWindow::sendFolder()
{
    const QString address = selectedAddress();
    if (address.isEmpty() || !m_choosers.folder)
        return;
    const QString folder = m_choosers.folder(this);
    // A folder leaves through the same signal as files, as a list with one path.
    if (!folder.isEmpty())
        Q_EMIT sendRequested(address, {folder});
}

// ---------------------------------------------------------------------------------------

TransferPinPrompt::TransferPinPrompt(int id, const QString &name, bool wrongPin, QWidget *parent)
    : QInputDialog(parent), m_id(id)
{
    setObjectName(QStringLiteral("TransferPin"));
    setWindowTitle(tr("PIN"));
    const QString who = cut(name, kNameLength);
    // "%1" stands twice in each text, and a single arg() fills both places with the name.
    setLabelText(wrongPin ? tr("%1 did not take this PIN. Enter the PIN that %1 shows:").arg(who)
                          : tr("%1 wants a PIN before it takes the files. Enter the PIN that "
                               "%1 shows:")
                                .arg(who));
    setInputMode(QInputDialog::TextInput);
    setTextEchoMode(QLineEdit::Password);
    setAttribute(Qt::WA_DeleteOnClose);
    // Accepting the dialog sends the PIN; Cancel, Escape or closing the window ends in rejected
    // and sends the refusal. Whoever waits for the PIN thus hears of either outcome, under the id
    // given at the start.
    connect(this, &QInputDialog::textValueSelected, this,
            [this](const QString &pin) { Q_EMIT pinGiven(m_id, pin); });
    connect(this, &QDialog::rejected, this, [this] { Q_EMIT pinRefused(m_id); });
}
