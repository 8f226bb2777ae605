#include "widgets/ErrorBox.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>

namespace zorvek {

QString applicationTitle()
{
    QString name = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (name.isEmpty())
        return name;
    return name.left(1) + name.mid(1).toLower();
}

QString errorBoxText(const QString &message)
{
    return QString::fromStdString(withClosingPeriod(message.toStdString()));
}

QString errorBoxLayoutText(const QString &message)
{
    // A quoted text was isolated because it holds right-to-left letters. The
    // toolkit takes the paragraph's direction from its first strong letter,
    // looking into the isolate, so a left-to-right mark comes first.
    if (message.contains(QChar(0x2068)))
        return QChar(0x200E) + message;
    return message;
}

void showErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorBoxLayoutText(errorBoxText(message)),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace zorvek
