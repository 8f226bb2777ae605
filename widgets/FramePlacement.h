#pragma once

#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

namespace zorvek {

// Keeps a top-level window's outer frame where a placement rule puts it. A
// window manager frames the window only once it is mapped, and tells the
// frame's margins after the first placement: while the window settles on the
// screen it is placed again whenever the margins change or the manager moved
// it, before it is first exposed as a rule; later, when the margins change
// and the window still stands where it was placed.
class FramePlacement : public QObject {
public:
    // desktop: the whole virtual desktop; frameSize: the window's outer size.
    // Returns where the frame's top-left corner goes.
    using Rule = std::function<QPoint(const QRect &desktop, QSize frameSize)>;
    // A rule that sizes the window too: the frame's geometry for the frame's
    // margins.
    using SizingRule = std::function<QRect(QMargins margins)>;

    FramePlacement(QWidget *window, Rule rule);
    FramePlacement(QWidget *window, SizingRule rule);

    // Places the window by the rule, with the frame margins known now.
    void place();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    QMargins frameMargins() const;

    QWidget *m_window;
    SizingRule m_rule;
    QMargins m_margins;  // the margins the last placement used
    QPoint m_placedAt;   // the client's top-left it asked for
    bool m_held = false; // shown, and placed by the rule
    QTimer m_settling;
    int m_corrections = 0;
};

// Where a window of ours goes beside the owner's frame: its preferred size
// or what the available area allows, clear of the owner and the oscilloscope;
// without room for that, clear of the oscilloscope; without room for that
// either, anywhere on the screen. Of the places that remain the one with room
// for the largest window, as near as it allows to the owner's right, their
// bottoms level.
QRect frameBeside(const QRect &available, const QRect &ownerFrame, const std::optional<QRect> &scopeFrame,
                  QSize preferred, QSize minimum);

// Shows the window above the others and makes it active; one that the user
// minimised comes back first, which a window without a taskbar entry of its
// own could not do otherwise.
void bringToFront(QWidget *window);

} // namespace zorvek
