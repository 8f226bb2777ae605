/*
 * Turns the state of a Study and the user's choices into one picture per view, and passes a
 * finished picture on to the painter or CSV writer made for its kind. studyPicture picks the
 * assembler by view; each assembler gathers content first and then takes the ranges the user fixed
 * or, without them, fits them to that content. From there on the alternative held in the variant
 * decides what is drawn or exported, not the view field beside it. Response and error pictures
 * point into the study, so they must be used before it changes.
 */
#include "plots/StudyPicture.h"

#include "study/Study.h"

namespace zorvek {
namespace {

const QString kChooseSignal = QStringLiteral("Выберите IL6, IL7 или UC2.");

ResponsePicture responsePictureOf(const Study &study, const StudyChoices &choices)
{
    ResponsePicture picture;
    picture.decimalSeparator = study.decimalSeparator();
    picture.shown = choices.responseSignals;
    const SharedRun &present = study.presentRun();
    const std::vector<SharedRun> &held = study.heldRuns();
    std::vector<const Run *> runs;
    if (present)
        runs.push_back(&present->run);
    for (const SharedRun &run : held)
        runs.push_back(&run->run);
    // One call labels all the runs together, so the order in which runs was filled, present first
    // and then held, must be the order in which the curves take their labels.
    const std::vector<QString> labels = runLabels(runs, picture.decimalSeparator);
    // With a present run, it takes labels[0] and held run i takes labels[i + 1]; without one, held
    // run i takes labels[i].
    std::size_t label = 0;
    if (present) {
        picture.curves.push_back({&present->run, &present->envelope, presentRunStyle(), QStringLiteral("текущий"),
                                  labels[label++], std::string(methodInfo(present->run.method).name)});
        // The exact response needs a circuit and takes the present run's, so held runs alone get
        // no exact curve even when it is chosen.
        if (choices.exact)
            picture.exact = present->run.circuit;
    }
    for (std::size_t i = 0; i < held.size(); ++i)
        picture.curves.push_back(
            {&held[i]->run, &held[i]->envelope, heldRunStyle(i), QStringLiteral("№%1").arg(i + 1), labels[label++],
             "held " + std::to_string(i + 1) + " " + std::string(methodInfo(held[i]->run.method).name)});
    // The slot is the enumerator's value, so the order of StudyView and the three slots of ranges
    // go together.
    if (const auto &ranges = choices.ranges[static_cast<std::size_t>(StudyView::Response)]) {
        picture.time = ranges->x;
        picture.values = ranges->y;
    } else {
        // The fit sees nothing but the picture, so the curves, the exact circuit and the shown
        // signals have to be set by now.
        fitResponse(picture);
    }
    picture.cursors = choices.cursors;
    picture.activeCursor = choices.activeCursor;
    // The first case that holds wins: a missing choice of signal hides a failure, and a failure
    // hides the wait. While a present run exists, a new computation is not announced over it.
    if (picture.shown.empty())
        picture.message = kChooseSignal;
    else if (study.runFailure())
        picture.message = QStringLiteral("Текущий расчёт не выполнен. ") + studyFailureText(study.runFailure());
    else if (!present && study.runComputing())
        picture.message = QStringLiteral("Расчёт…");
    return picture;
}

ErrorPicture errorPictureOf(const Study &study, const StudyChoices &choices)
{
    ErrorPicture picture;
    picture.decimalSeparator = study.decimalSeparator();
    // Null while the study has no ladder; otherwise the address of the study's own object, not a
    // copy.
    picture.study = study.ladder() ? &*study.ladder() : nullptr;
    picture.methods = choices.errorMethods;
    picture.shown = choices.errorSignals;
    picture.boxStep = study.boxStep();
    if (const auto &ranges = choices.ranges[static_cast<std::size_t>(StudyView::Error)]) {
        picture.steps = ranges->x;
        picture.errors = ranges->y;
    } else {
        fitErrors(picture);
    }
    if (picture.shown.empty())
        picture.message = kChooseSignal;
    else if (study.ladderState() == Study::LadderState::Computing)
        picture.message = QStringLiteral("Считаю погрешности…");
    else if (study.ladderState() == Study::LadderState::Cancelled)
        picture.message = QStringLiteral("Расчёт погрешностей отменён.");
    else if (study.ladderState() == Study::LadderState::Failed && study.ladderFailure())
        picture.message = studyFailureText(study.ladderFailure());
    return picture;
}

RegionPicture regionPictureOf(const Study &study, const StudyChoices &choices)
{
    RegionPicture picture;
    picture.decimalSeparator = study.decimalSeparator();
    picture.methods = choices.regionMethods;
    picture.eigenvalues = study.eigenvalues();
    picture.step = choices.regionStep.value_or(study.boxStep());
    if (const auto &ranges = choices.ranges[static_cast<std::size_t>(StudyView::Region)]) {
        picture.re = ranges->x;
        // Im z travels in the first of the three y ranges; rangesOf puts it back in the same slot,
        // and the other two keep their defaults.
        picture.im = ranges->y[0];
    } else {
        fitRegion(picture);
    }
    picture.message = study.regionFailure();
    return picture;
}

} // namespace

QString studyViewName(StudyView view)
{
    // The response leaves the switch for the final return, which also gives a value outside the
    // enumerators a name.
    switch (view) {
    case StudyView::Response:
        break;
    case StudyView::Error:
        return QStringLiteral("Ошибка от шага");
    case StudyView::Region:
        return QStringLiteral("Область устойчивости");
    }
    return QStringLiteral("Отклик");
}

StudyChoices::StudyChoices() : errorMethods(everyMethod()), regionMethods(everyMethod()) {}

StudyPicture studyPicture(const Study &study, StudyView view, const StudyChoices &choices)
{
    switch (view) {
    case StudyView::Response:
        return {view, responsePictureOf(study, choices)};
    case StudyView::Error:
        return {view, errorPictureOf(study, choices)};
    case StudyView::Region:
        break;
    }
    return {StudyView::Region, regionPictureOf(study, choices)};
}

ViewRanges rangesOf(const StudyPicture &picture)
{
    // The result has the form of a slot in StudyChoices::ranges, so storing it there for the same
    // view keeps the ranges now shown, fitted ones included.
    ViewRanges ranges;
    if (const auto *response = std::get_if<ResponsePicture>(&picture.content)) {
        ranges.x = response->time;
        ranges.y = response->values;
    } else if (const auto *error = std::get_if<ErrorPicture>(&picture.content)) {
        ranges.x = error->steps;
        ranges.y = error->errors;
    } else if (const auto *region = std::get_if<RegionPicture>(&picture.content)) {
        ranges.x = region->re;
        ranges.y[0] = region->im;
    }
    return ranges;
}

PlotLayout paintStudyPicture(QPainter &painter, QSize size, const StudyPicture &picture)
{
    return std::visit(
        [&painter, size](const auto &content) {
            using Content = std::decay_t<decltype(content)>;
            // Chosen at compile time for each alternative; the last branch takes whatever is left,
            // so a fourth kind of picture would need a branch of its own before it.
            if constexpr (std::is_same_v<Content, ResponsePicture>)
                return paintResponse(painter, size, content);
            else if constexpr (std::is_same_v<Content, ErrorPicture>)
                return paintErrors(painter, size, content);
            else
                return paintRegion(painter, size, content);
        },
        picture.content);
}

std::string studyCsv(const StudyPicture &picture, int columns)
{
    return std::visit(
        [columns](const auto &content) {
            using Content = std::decay_t<decltype(content)>;
            if constexpr (std::is_same_v<Content, ResponsePicture>)
                return responseCsv(content, columns);
            else if constexpr (std::is_same_v<Content, ErrorPicture>)
                return errorCsv(content);
            else
                return regionCsv(content);
        },
        picture.content);
}

} // namespace zorvek
