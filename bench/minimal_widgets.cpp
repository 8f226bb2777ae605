// The least a Qt Widgets program does to show a window of the main window's
// size: what the real program's start-up is measured against. With --label
// the window holds one line of text, which is what loading the fonts costs.
#include <QApplication>
#include <QLabel>
#include <QWidget>

#include <cstring>

int main(int argc, char *argv[])
{
    const bool withLabel = argc > 1 && std::strcmp(argv[1], "--label") == 0;
    QApplication application(argc, argv);
    QWidget window;
    window.setFixedSize(647, 406);
    if (withLabel)
        (new QLabel(QStringLiteral("Осциллограф"), &window))->adjustSize();
    window.show();
    return QApplication::exec();
}
