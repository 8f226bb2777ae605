#include "widgets/FramePlacement.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace zorvek {
namespace {

// Window managers frame and place a new window within a few event rounds; a
// drag by the user comes later.
constexpr int kSettlingMs = 1000;
// Never fight a manager that insists on a place of its own.
constexpr int kMaxCorrections = 5;

} // namespace

FramePlacement::FramePlacement(QWidget *window, Rule rule)
    : FramePlacement(window, [window, rule = std::move(rule)](QMargins margins) {
          const QSize frame = window->size().grownBy(margins);
          return QRect(rule(window->screen()->virtualGeometry(), frame), frame);
      })
{}

FramePlacement::FramePlacement(QWidget *window, SizingRule rule)
    : QObject(window), m_window(window), m_rule(std::move(rule))
{
    m_settling.setSingleShot(true);
    m_settling.setInterval(kSettlingMs);
}

QMargins FramePlacement::frameMargins() const
{
    const QWindow *handle = m_window->windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

void FramePlacement::place()
{
    // Installing again is harmless, and watches a window made anew.
    if (QWindow *handle = m_window->windowHandle())
        handle->installEventFilter(this);
    m_corrections = 0;
    m_held = true;
    apply();
    m_settling.start();
}

void FramePlacement::apply()
{
    m_margins = frameMargins();
    const QRect frame = m_rule(m_margins);
    // The client area is placed, not the frame: Qt would convert a frame
    // position with the margins it last knew, which are stale once a hidden
    // window has lost its frame.
    m_placedAt = frame.topLeft() + QPoint(m_margins.left(), m_margins.top());
    m_window->setGeometry(QRect(m_placedAt, frame.size().shrunkBy(m_margins)));
}

bool FramePlacement::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Expose: {
        if (!m_held)
            break;
        const bool reframed = frameMargins() != m_margins;
        const bool displaced = m_window->geometry().topLeft() != m_placedAt;
        if (m_settling.isActive()) {
            if ((reframed || displaced) && m_corrections++ < kMaxCorrections)
                apply();
        } else if (reframed) {
            // A window the user has moved stays where it is.
            if (displaced)
                m_held = false;
            else
                apply();
        }
        break;
    }
    case QEvent::Hide:
        m_held = false;
        m_settling.stop();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void bringToFront(QWidget *window)
{
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace zorvek
