/*
 * Draws a frame round a control that has the keyboard focus, as an overlay widget that lets the
 * mouse through. The ring is its control's event filter: focus, key and mouse events set
 * m_keyboard, and every event handled ends in follow, which places and shows the ring or hides it.
 */
#include "widgets/FocusRing.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>
#include <QRegion>

#include <vector>

namespace zorvek {

// A child control's ring is its sibling, as a widget's own children are clipped at its edge; a
// window's ring is its child and lies inside.
FocusRing::FocusRing(QWidget *control, QColor colour)
    : QWidget(control->isWindow() ? control : control->parentWidget()), m_control(control), m_colour(colour)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    control->installEventFilter(this);
}

void FocusRing::place()
{
    // With a reach of 4, a child at (10, 10) of size 50×20 gets a ring at (6, 6) of size 58×28,
    // and the mask cuts the middle 50×20 out again.
    constexpr int kReach = kWidth + kHalo;
    const QRect area =
        m_control->isWindow() ? m_control->rect() : m_control->geometry().adjusted(-kReach, -kReach, kReach, kReach);
    setGeometry(area);
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(kReach, kReach, -kReach, -kReach))));
    // Above its neighbours, which may come closer than its width; the mask
    // keeps it off the control.
    raise();
}

void FocusRing::follow()
{
    const bool shown = m_keyboard && m_control->hasFocus() && m_control->isVisible();
    if (shown)
        place();
    setVisible(shown);
}

bool FocusRing::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        switch (static_cast<QFocusEvent *>(event)->reason()) {
        case Qt::TabFocusReason:
        case Qt::BacktabFocusReason:
        case Qt::ShortcutFocusReason:
            m_keyboard = true;
            break;
        case Qt::ActiveWindowFocusReason:
        case Qt::PopupFocusReason:
            // The window comes back as it was left.
            break;
        default:
            m_keyboard = false;
        }
        follow();
        break;
    case QEvent::KeyPress:
        // Typing brings the ring up even where a click gave the focus.
        m_keyboard = true;
        follow();
        break;
    case QEvent::MouseButtonPress:
        m_keyboard = false;
        follow();
        break;
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        follow();
        break;
    default:
        break;
    }
    // The base returns false, so the control still receives the event.
    return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent *)
{
    // The halo on the side away from the control: outside a child, inside
    // a window's edge.
    const QColor halo = qGray(m_colour.rgb()) < 128 ? Qt::white : Qt::black;
    const bool window = m_control->isWindow();
    QPainter painter(this);
    // The whole area takes the outer colour, then the inner rectangle covers all but a strip at
    // the edge.
    painter.fillRect(rect(), window ? m_colour : halo);
    const QRect inner = rect().adjusted(window ? kWidth : kHalo, window ? kWidth : kHalo, window ? -kWidth : -kHalo,
                                        window ? -kWidth : -kHalo);
    painter.fillRect(inner, window ? halo : m_colour);
}

void withoutFocusRings(QWidget *window, const std::function<void()> &action)
{
    // Only rings visible now are remembered, so hidden ones stay hidden; the action must not
    // destroy a remembered ring.
    std::vector<FocusRing *> shown;
    for (FocusRing *ring : window->findChildren<FocusRing *>()) {
        if (ring->isVisible()) {
            ring->hide();
            shown.push_back(ring);
        }
    }
    action();
    for (FocusRing *ring : shown)
        ring->show();
}

} // namespace zorvek
