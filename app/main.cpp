#include "app/Startup.h"
#include "app/Unit1.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/zorvek.svg")));

    zorvek::createWindows(QLocale::system().decimalPoint());
    Form1->show();
    const int status = QApplication::exec();
    zorvek::destroyWindows();
    return status;
}
