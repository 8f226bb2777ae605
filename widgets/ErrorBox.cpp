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

void showErrorBox(const QString &message)
{
    QMessageBox box(QMessageBox::Critical, applicationTitle(), errorBoxText(message), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace zorvek
