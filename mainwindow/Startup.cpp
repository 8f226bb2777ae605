/*
 * Sets up the process's signals and Qt's translation, builds the three windows in the order they
 * depend on each other, and takes them all down through the main one.
 */
#include "mainwindow/Startup.h"

#include "files/Temporaries.h"
#include "mainwindow/Unit1.h"
#include "mainwindow/Unit2.h"
#include "oscilloscope/Unit3.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <csignal>

namespace zorvek {

void prepareProcess()
{
    std::signal(SIGXFSZ, SIG_IGN);
    removeTemporariesOnSignals();
}

QTranslator *installQtTranslation()
{
    // The program speaks Russian under any locale, Qt's own dialogs too;
    // numbers still follow the locale.
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QLocale(QLocale::Russian, QLocale::Russia), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return nullptr;
    }
    return translator;
}

void createWindows(Runs &runs, Study &study, const QString &decimalSeparator)
{
    // The TForm1 constructor sets Form1 itself, so the new object needs no variable here and the
    // next lines can already pass it on.
    new TForm1(decimalSeparator, runs, study);
    new TAboutBox(Form1);
    new TForm3(Form1, runs);
    Form1->connectOscilloscope(Form3);
}

void destroyWindows()
{
    delete Form1; // owns the other two
    // The globals are cleared so that a later test for null does not find a deleted window.
    Form1 = nullptr;
    AboutBox = nullptr;
    Form3 = nullptr;
}

} // namespace zorvek
