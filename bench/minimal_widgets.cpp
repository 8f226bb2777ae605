// The least a Qt Widgets program does to show a window of the main window's
// size: what the real program's start-up is measured against.
#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(647, 406);
    window.show();
    return QApplication::exec();
}
