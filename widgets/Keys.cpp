/*
 * Adds two keyboard habits to existing widgets: an event filter turns Enter on a button into a
 * click, and window shortcuts turn the menu keys into a context menu event for the focused widget.
 * Filter and shortcuts are children of the widget they serve, so they are deleted with it.
 */
#include "widgets/Keys.h"

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QShortcut>

namespace zorvek {
namespace {

class EnterPresses : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
            // Enter on the number pad carries KeypadModifier, so that one is masked out;
            // Ctrl+Enter or Shift+Enter passes through.
            if (enter && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                // The cast holds because pressOnEnter installs this filter on buttons only.
                static_cast<QAbstractButton *>(watched)->animateClick();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void pressOnEnter(QAbstractButton *button) { button->installEventFilter(new EnterPresses(button)); }

void menuFromKeyboard(QWidget *window)
{
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::ShiftModifier | Qt::Key_F10)}) {
        auto *shortcut = new QShortcut(keys, window);
        // Not the window's context: a tool window's owner would take its keys too.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        QObject::connect(shortcut, &QShortcut::activated, window, [window] {
            QWidget *focused = window->focusWidget() ? window->focusWidget() : window;
            const QPoint centre = focused->rect().center();
            // The event takes the same point twice, in the widget's coordinates and in the
            // screen's.
            QContextMenuEvent request(QContextMenuEvent::Keyboard, centre, focused->mapToGlobal(centre));
            QApplication::sendEvent(focused, &request);
        });
    }
}

} // namespace zorvek
