#include "cli/CommandLine.h"
#include "documents/ValuesFile.h"
#include "files/FilePath.h"
#include "mainwindow/DocumentActions.h"
#include "mainwindow/Startup.h"
#include "mainwindow/Unit1.h"
#include "model/Runs.h"
#include "study/Study.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QSettings>
#include <QTemporaryDir>

#include <functional>
#include <optional>

int main(int argc, char *argv[])
{
    zorvek::prepareProcess();
    // The one owner of the program's runs, for whichever door opens.
    zorvek::Runs runs;
    const zorvek::cli::NextStep next = zorvek::cli::run(argc, argv, runs);
    if (next.exitStatus)
        return *next.exitStatus;
    // A values file named here is read before any window shows: it may be a
    // pipe, which keeps its reader waiting for the writer.
    const std::optional<zorvek::FilePath> valuesFile =
        next.valuesFile ? std::optional(zorvek::FilePath::fromBytes(*next.valuesFile)) : std::nullopt;
    const std::function<zorvek::BoxValues()> values =
        valuesFile
            ? zorvek::valuesReadNow(*valuesFile, QLocale::system().decimalPoint().toStdString(), zorvek::Pipes::Read)
            : nullptr;
    QApplication application(argc, argv);
    // The study's owner, which the study window shows and the protocol reads.
    zorvek::Study study;
    // The program keeps no settings. Qt's file dialog would keep its state in
    // the user's settings, so that state lives in a folder of the session's.
    const QTemporaryDir sessionSettings;
    if (sessionSettings.isValid()) {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, sessionSettings.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, sessionSettings.path());
    }
    zorvek::installQtTranslation();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/zorvek.svg")));

    zorvek::createWindows(runs, study, QLocale::system().decimalPoint());
    Form1->show();
    if (valuesFile)
        Form1->documents()->openValuesFile(*valuesFile, values);
    const int status = QApplication::exec();
    zorvek::destroyWindows();
    runs.release();
    return status;
}
