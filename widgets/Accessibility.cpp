/*
 * Replaces both accessible texts of a control, which must not be null.
 */
#include "widgets/Accessibility.h"

#include <QWidget>

namespace zorvek {

void describe(QWidget *control, const QString &name, const QString &description)
{
    control->setAccessibleName(name);
    control->setAccessibleDescription(description);
}

} // namespace zorvek
