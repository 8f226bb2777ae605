#pragma once

#include <QWidget>

#include <optional>

class QPlainTextEdit;

namespace zorvek {

class FramePlacement;
class ParameterSource;
class Runs;

// Where the analysis window's frame goes on the available part of the
// screen, and how large it is: its preferred size or less, as large as the
// room allows but not below the minimum while the screen holds that, beside
// the owner's frame (the boxes it follows) as frameBeside puts it.
QRect analysisWindowFrame(const QRect &available, const QRect &ownerFrame, const std::optional<QRect> &scopeFrame,
                          QSize preferred, QSize minimum);

// The analysis of the circuit in the boxes: modeless and on top, it follows
// the boxes and the runs while it is shown. It reads only what it is handed:
// the boxes at each call, and the runs' owner for the last run's errors.
class AnalysisWindow : public QWidget {
    Q_OBJECT

public:
    // oscilloscope: the window it keeps clear of while that is shown.
    AnalysisWindow(QWidget *owner, Runs &runs, const QWidget *oscilloscope);

    // Shows the window, or brings it to the front, with the analysis of the
    // boxes as they are now.
    void showFor(const ParameterSource &boxes);

    // The boxes or the run changed: the text follows while the window shows.
    void refresh(const ParameterSource &boxes);

    QString text() const;

private:
    void write(const ParameterSource &boxes);

    Runs &m_runs;
    QPlainTextEdit *m_text;
    FramePlacement *m_placement;
    bool m_placed = false;
};

} // namespace zorvek
