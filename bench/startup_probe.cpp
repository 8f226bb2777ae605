// Loaded into a Qt program with LD_PRELOAD: ends the process the moment its
// first window is exposed, so that the time from exec to that moment can be
// read from outside. Qt calls the routine when the application object is made.
#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <unistd.h>

namespace {

class FirstExposure : public QObject {
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose) {
            if (const auto *window = qobject_cast<QWindow *>(watched); window && window->isExposed())
                _exit(0);
        }
        return false;
    }
};

void watchForFirstExposure() { QCoreApplication::instance()->installEventFilter(new FirstExposure); }

} // namespace

Q_COREAPP_STARTUP_FUNCTION(watchForFirstExposure)
