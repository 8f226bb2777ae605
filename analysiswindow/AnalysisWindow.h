#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace zorvek {

class FramePlacement;
class ParameterSource;
class Runs;

// Where the analysis window's frame goes: right of the owner's frame, their
// bottoms level, so that it covers none of the boxes it follows; moved left
// or up as far as needed to stay on the desktop.
QPoint analysisWindowPlace(const QRect &desktop, const QRect &ownerFrame, QSize frameSize);

// The analysis of the circuit in the boxes: modeless and on top, it follows
// the boxes and the runs while it is shown. It reads only what it is handed:
// the boxes at each call, and the runs' owner for the last run's errors.
class AnalysisWindow : public QWidget {
    Q_OBJECT

public:
    AnalysisWindow(QWidget *owner, Runs &runs);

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
