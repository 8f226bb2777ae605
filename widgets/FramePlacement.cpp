#include "widgets/FramePlacement.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace zorvek {
namespace {

// The edges of the available area and of the frames to keep clear of, inside it.
std::vector<int> edges(int first, int end, const std::vector<QRect> &frames, bool horizontal)
{
    std::vector<int> at = {first, end};
    for (const QRect &frame : frames) {
        for (const int edge :
             horizontal ? std::array{frame.left(), frame.right() + 1} : std::array{frame.top(), frame.bottom() + 1})
            if (edge > first && edge < end)
                at.push_back(edge);
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

// The best place clear of the frames, or nothing when none has room for the
// minimum.
std::optional<QRect> placeClearOf(const QRect &available, const QRect &ownerFrame, const std::vector<QRect> &frames,
                                  QSize preferred, QSize minimum)
{
    const std::vector<int> xs = edges(available.left(), available.right() + 1, frames, true);
    const std::vector<int> ys = edges(available.top(), available.bottom() + 1, frames, false);
    std::optional<QRect> best;
    const auto score = [&](const QRect &r) {
        const QPoint beside(ownerFrame.right() + 1, ownerFrame.bottom() + 1 - r.height());
        return std::pair(-r.width() * r.height(), (r.topLeft() - beside).manhattanLength());
    };
    for (std::size_t x1 = 0; x1 < xs.size(); ++x1)
        for (std::size_t x2 = x1 + 1; x2 < xs.size(); ++x2)
            for (std::size_t y1 = 0; y1 < ys.size(); ++y1)
                for (std::size_t y2 = y1 + 1; y2 < ys.size(); ++y2) {
                    const QRect room(QPoint(xs[x1], ys[y1]), QPoint(xs[x2] - 1, ys[y2] - 1));
                    if (std::any_of(frames.begin(), frames.end(),
                                    [&room](const QRect &frame) { return room.intersects(frame); }))
                        continue;
                    const QSize size = preferred.boundedTo(room.size());
                    if (size.width() < minimum.width() || size.height() < minimum.height())
                        continue;
                    const int x = std::clamp(ownerFrame.right() + 1, room.left(), room.right() + 1 - size.width());
                    const int y = std::clamp(ownerFrame.bottom() + 1 - size.height(), room.top(),
                                             room.bottom() + 1 - size.height());
                    const QRect place(QPoint(x, y), size);
                    if (!best || score(place) < score(*best))
                        best = place;
                }
    return best;
}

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

QRect frameBeside(const QRect &available, const QRect &ownerFrame, const std::optional<QRect> &scopeFrame,
                  QSize preferred, QSize minimum)
{
    preferred = preferred.boundedTo(available.size());
    minimum = minimum.boundedTo(preferred);
    std::vector<std::vector<QRect>> clearOf = {{ownerFrame}};
    if (scopeFrame)
        clearOf = {{ownerFrame, *scopeFrame}, {*scopeFrame}};
    clearOf.emplace_back();
    for (const std::vector<QRect> &frames : clearOf)
        if (const auto place = placeClearOf(available, ownerFrame, frames, preferred, minimum))
            return *place;
    return {available.topLeft(), preferred};
}

} // namespace zorvek
