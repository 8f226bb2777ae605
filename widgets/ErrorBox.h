#pragma once

#include <QString>

#include <exception>

#include "model/Errors.h"

// The error box, and the one guard that every handler goes through: a
// failure stops the handler where it was and is shown; the program goes on
// with the state the handler reached. No exception reaches Qt's event loop.
namespace zorvek {

// The executable's file name without folder and extension, every character
// after the first in lower case.
QString applicationTitle();

// The message as the box shows it: a period is appended when the last
// character sorts after the period.
QString errorBoxText(const QString &message);

// The text as the box lays it out: the English message is read left to
// right whatever a quoted text holds.
QString errorBoxLayoutText(const QString &message);

// A modal box with the stop icon and an OK button; every other window is
// disabled while it is open.
void showErrorBox(const QString &message);

template <typename Handler>
void guarded(Handler &&handler) noexcept
{
    try {
        handler();
    } catch (...) {
        showErrorBox(QString::fromStdString(failureText(std::current_exception())));
    }
}

} // namespace zorvek
