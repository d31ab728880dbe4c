#include "chat/transcriptview.h"

#include "chat/emoticons.h"

#include <QEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>

#include <tuple>
#include <utility>

namespace {
// A scroll bar that repaints on a change of range or value only when what it shows moves.
// A long transcript at its end keeps the same handle line after line, and painting the
// bar costs more than painting the new line.
class EndScrollBar : public QScrollBar
{
public:
    explicit EndScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent) {}

protected:
    void sliderChange(SliderChange change) override
    {
        // A bar that fades in on a change must see every one.
        if (style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this)) {
            QScrollBar::sliderChange(change);
            return;
        }
        // The value follows a new range only after it: judge once both have settled.
        m_valueChanged = m_valueChanged || change == SliderValueChange;
        if (m_judgeQueued)
            return;
        m_judgeQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this, change] {
                m_judgeQueued = false;
                const bool value = std::exchange(m_valueChanged, false);
                if (!m_paintedValid || !(look() == m_painted))
                    QScrollBar::sliderChange(value ? SliderValueChange : change);
            },
            Qt::QueuedConnection);
    }

    void paintEvent(QPaintEvent *event) override
    {
        // A partial paint leaves older pixels elsewhere: only a whole one is known.
        m_paintedValid = event->rect().contains(rect());
        if (m_paintedValid)
            m_painted = look();
        QScrollBar::paintEvent(event);
    }

private:
    // Everything of the style's input that follows the range and the value.
    struct Look
    {
        QRect handle;
        QStyle::State state;
        QStyle::SubControls active;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &o) const
        {
            return std::tie(handle, state, active, atMinimum, atMaximum) ==
                   std::tie(o.handle, o.state, o.active, o.atMinimum, o.atMaximum);
        }
    };

    Look look() const
    {
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider,
                                        this),
                opt.state, opt.activeSubControls, opt.sliderValue == opt.minimum,
                opt.sliderValue == opt.maximum};
    }

    Look m_painted;
    bool m_paintedValid = false;
    bool m_judgeQueued = false;
    bool m_valueChanged = false;
};
} // namespace

TranscriptView::TranscriptView(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("outtext"));
    setReadOnly(true);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    // Links react to the mouse only; keyboard activation would bypass the left-click rule.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                            Qt::LinksAccessibleByMouse);
    setVerticalScrollBar(new EndScrollBar(this));
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::rangeChanged, bar, [bar](int, int max) { bar->setValue(max); });
}

void TranscriptView::scrollToEnd()
{
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}

void TranscriptView::setDocument(QTextDocument *doc)
{
    QTextBrowser::setDocument(doc);
    if (doc)
        followBackground();
}

void TranscriptView::changeEvent(QEvent *event)
{
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        followBackground();
}

void TranscriptView::followBackground()
{
    // The view's own first document is blank until one is set; it is coloured all the same.
    transcript::setBackground(document(), palette().color(QPalette::Base));
}
