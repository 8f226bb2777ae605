#pragma once

#include "model/Methods.h"
#include "model/Signals.h"
#include "plots/ErrorPlot.h"
#include "plots/PlotFrame.h"
#include "plots/ResponsePlot.h"
#include "plots/StabilityRegion.h"

#include <QSize>

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QPainter;

// The study's three views as pictures of a Study: one assembler for the
// window, the command line, the clipboard and the protocol alike.
namespace zorvek {

class Study;

enum class StudyView { Response, Error, Region };

// The view's name, as its tab and its pictures' titles write it: «Отклик».
QString studyViewName(StudyView view);

// A view's ranges: x, and y by signal (the region's Im z first).
struct ViewRanges {
    std::array<double, 2> x{0, 1};
    std::array<std::array<double, 2>, 3> y{{{-1, 1}, {-1, 1}, {-1, 1}}};
};

// What the user chose to see in each view; the defaults are what the study
// window shows when it opens.
struct StudyChoices {
    StudyChoices();

    std::vector<Signal> responseSignals{Signal::IL6};
    bool exact = true;
    std::optional<std::array<double, 2>> cursors; // their times, s
    int activeCursor = 0;

    std::vector<Method> errorMethods; // every method
    std::vector<Signal> errorSignals{Signal::IL6};

    std::vector<Method> regionMethods; // every method
    std::optional<double> regionStep;  // h of the points h λ, s; none: the step box's

    // By view; none: fitted to what the view shows.
    std::array<std::optional<ViewRanges>, 3> ranges;
};

// One view as its painter takes it; the runs it draws are the study's and
// stay valid while the study is not changed.
struct StudyPicture {
    StudyView view = StudyView::Response;
    std::variant<ResponsePicture, ErrorPicture, RegionPicture> content;
};

StudyPicture studyPicture(const Study &study, StudyView view, const StudyChoices &choices);

// The ranges the picture is drawn in.
ViewRanges rangesOf(const StudyPicture &picture);

// The view on any painter at a size; where it put everything.
PlotLayout paintStudyPicture(QPainter &painter, QSize size, const StudyPicture &picture);

// What the view shows as CSV; the response at columns times across its range.
std::string studyCsv(const StudyPicture &picture, int columns);

} // namespace zorvek
