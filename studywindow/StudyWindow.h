#pragma once

#include "model/Boxes.h"
#include "model/StepStudy.h"
#include "plots/StudyPicture.h"
#include "study/Study.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QPushButton;
class QSlider;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace zorvek {

class AnalysisView;
class FramePlacement;
class PlotView;
class Runs;

// The workspace for the circuit in the boxes: its response by the method
// chosen here beside the exact one and the runs held, each method's error
// against its step, the stability regions with the points h λ, and the
// circuit's analysis, each a tab of one window. The study it is handed makes
// and keeps the runs; the window asks it, hands it the boxes once typing
// pauses and shows what it delivers. The oscilloscope's run is none of its
// business but for the analysis, which reports its errors.
//
// It is a window of its own, not one kept above the schematic, so that the
// boxes it follows can always be brought to the front and typed in.
class StudyWindow : public QWidget {
    Q_OBJECT

public:
    using View = StudyView;

    static constexpr std::size_t kMaxHeld = Study::kMaxHeld;

    // The tab of the analysis, after the three views.
    static constexpr int kAnalysisTab = 3;
    // The least a plot is given, so that its axes, key and readout fit.
    static constexpr QSize kPlotMinimum{600, 360};

    // oscilloscope: the window it keeps clear of while that is shown; runs:
    // the oscilloscope's, whose errors the analysis reports.
    StudyWindow(QWidget *owner, const QWidget *oscilloscope, Study &study, Runs &runs);

    // Shows the window, or brings it to the front, for the boxes as they are
    // now: on the view it showed last, or on the analysis.
    void showFor(const ParameterSource &boxes);
    void showAnalysisFor(const ParameterSource &boxes);
    // A box or the oscilloscope's run changed: the views follow once typing
    // pauses, the analysis at once.
    void refresh(const ParameterSource &boxes);
    // The oscilloscope's run changed: the analysis reports its errors.
    void refreshAnalysis(const ParameterSource &boxes);

    QTabWidget *views() const { return m_views; }
    PlotView *plot(View view) const;
    // The view shown; the response view's while the analysis is.
    View currentView() const;
    bool analysisShown() const;
    AnalysisView *analysis() const { return m_analysis; }

    // The response view's controls.
    QComboBox *methodBox() const { return m_method; }
    QCheckBox *signalBox(Signal signal) const;
    QCheckBox *exactBox() const { return m_exact; }
    QCheckBox *cursorsBox() const { return m_cursors; }
    QPushButton *holdButton() const { return m_hold; }
    QPushButton *removeButton() const { return m_remove; }
    QPushButton *fitButton() const { return m_fit; }
    QListWidget *heldList() const { return m_heldList; }
    // The present run's measurements for the variables shown, beside the
    // exact response's: a header, a row each, the damped period last.
    QTableWidget *measurementsTable() const { return m_measurements; }
    std::vector<QStringList> measurementTable() const;
    QProgressBar *runProgress() const { return m_runProgress; }
    // The error view's.
    QCheckBox *errorMethodBox(Method method) const;
    QCheckBox *errorSignalBox(Signal signal) const;
    QProgressBar *studyProgress() const { return m_studyProgress; }
    QPushButton *cancelStudyButton() const { return m_cancelStudy; }
    // The steps the study runs, from and to, in the step box's unit; empty:
    // the study's own range.
    QLineEdit *stepsFromBox() const { return m_stepsFrom; }
    QLineEdit *stepsToBox() const { return m_stepsTo; }
    QTableWidget *studyTable() const { return m_table; }
    // The region view's.
    QCheckBox *regionMethodBox(Method method) const;
    QSlider *stepSlider() const { return m_stepSlider; }
    QPushButton *applyStepButton() const { return m_applyStep; }
    QLabel *stepLabel() const { return m_stepLabel; }

    QMenu *plotMenu() const { return m_plotMenu; }
    QFileDialog *pictureDialog();
    QFileDialog *dataDialog();

    // What the user chose in each view.
    StudyChoices choices() const;
    // What each view shows now, as its painter is handed it.
    ResponsePicture responsePicture() const;
    ErrorPicture errorPicture() const;
    RegionPicture regionPicture() const;

    // The study's run for the boxes, its runs held, and whether a run or the
    // step study is being computed.
    const SharedRun &presentRun() const { return m_study.presentRun(); }
    const std::vector<SharedRun> &heldRuns() const { return m_study.heldRuns(); }
    bool computing() const { return m_study.computing(); }
    const std::optional<StepStudy> &study() const { return m_study.ladder(); }
    // The error view's picture while its study is of the boxes as they are
    // now and complete; none while it is computed, failed, cancelled or
    // stale, or when the view shows no method or signal.
    std::optional<ErrorPicture> finishedErrorPicture() const;

    // The region view's step, s, as the slider sets it.
    double sliderStep() const;

    // What the current view shows, as the clipboard and the files take it.
    QImage currentPicture(qreal ratio) const;
    std::string currentCsv() const;

signals:
    // "Применить шаг": the step box is to hold this text.
    void stepApplied(const QString &stepText);

private:
    void createResponseView();
    void createErrorView();
    void createRegionView();
    void createAnalysisView();
    void createButtons();
    void present(const ParameterSource &boxes);
    void tabChanged();
    void connectPlot(View view);

    void follow();
    void presentRunChanged();
    void heldRunsChanged();
    void ladderChanged();
    void ladderProgressed();
    void computeLadderIfStale();
    void stepsEdited();
    StudyPicture picture(View view) const;

    void hold();
    void removeHeld();
    void fit(View view);
    void fitCurrent();
    void zoom(View view, std::size_t pane, QPointF at, double factor);
    void zoomInto(View view, std::size_t pane, const QRectF &area);
    void pan(View view, std::size_t pane, QPointF by);
    void setAxes(View view, std::size_t pane, const PlotAxis &x, const PlotAxis &y);
    bool takeCursor(QPointF at);
    void dragCursor(QPointF at);
    void cursorKey(int key, Qt::KeyboardModifiers modifiers);
    void showCursors(bool on);
    double snapped(double time) const;

    void sliderMoved();
    void applyStep();
    void updateHeldList();
    void updateTable();
    void updateMeasurements();
    void copyMeasurements();
    void redraw();

    void copyPicture();
    void copyTable();
    void savePictureFile();
    void saveData();

    std::vector<Signal> checkedSignals(const std::array<QCheckBox *, 3> &boxes) const;
    std::vector<Method> checkedMethods(const std::array<QCheckBox *, kMethods.size()> &boxes) const;
    std::size_t paneKey(View view, std::size_t pane) const;

    Study &m_study;
    Runs &m_runs;
    // The boxes as last handed over, copied on this thread, for the study
    // once typing pauses.
    BoxTexts m_boxes;
    QTimer *m_following;
    FramePlacement *m_placement;
    bool m_placed = false;

    // Each view's ranges.
    struct Ranges : ViewRanges {
        bool zoomed = false; // by the user since the last fit
    };
    // By view; the error view's are logarithmic from the start, as its
    // picture's are.
    std::array<Ranges, 3> m_ranges{Ranges{}, Ranges{{ErrorPicture{}.steps, ErrorPicture{}.errors}}, Ranges{}};

    std::optional<std::array<double, 2>> m_cursorTimes;
    int m_activeCursor = 0;
    int m_draggedCursor = -1;

    QTabWidget *m_views;
    std::array<PlotView *, 3> m_plots{};
    QComboBox *m_method;
    std::array<QCheckBox *, 3> m_signals{};
    QCheckBox *m_exact;
    QCheckBox *m_cursors;
    QPushButton *m_hold;
    QPushButton *m_remove;
    QPushButton *m_fit;
    QListWidget *m_heldList;
    QTableWidget *m_measurements;
    QProgressBar *m_runProgress;
    std::array<QCheckBox *, kMethods.size()> m_errorMethods{};
    std::array<QCheckBox *, 3> m_errorSignals{};
    QProgressBar *m_studyProgress;
    QPushButton *m_cancelStudy;
    QPushButton *m_restartStudy;
    QLineEdit *m_stepsFrom;
    QLineEdit *m_stepsTo;
    QTableWidget *m_table;
    std::array<QCheckBox *, kMethods.size()> m_regionMethods{};
    QSlider *m_stepSlider;
    QLabel *m_stepLabel;
    QPushButton *m_applyStep;
    AnalysisView *m_analysis;
    std::vector<QPushButton *> m_pictureButtons;
    QMenu *m_plotMenu;
    QFileDialog *m_pictureDialog = nullptr;
    QFileDialog *m_dataDialog = nullptr;
};

// Where the study window's frame goes: its preferred size or what the
// available screen allows, clear of the main window and the oscilloscope
// when there is room, as the analysis window is placed.
QRect studyWindowFrame(const QRect &available, const QRect &ownerFrame, const std::optional<QRect> &scopeFrame,
                       QSize preferred, QSize minimum);

// A number as the step box takes it: rounded to three significant digits, in fixed
// notation with the user's separator and a plain minus, so that the reader
// takes it back: "5000", "0,0316".
QString boxNumberText(double value, std::string_view decimalSeparator);

} // namespace zorvek
