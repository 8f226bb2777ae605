#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace zorvek {

class ParameterSource;
class Runs;

// The analysis of the circuit in the boxes, a view of the workspace. It reads
// only what it is handed: the boxes at each call, and the runs' owner for the
// last run's errors.
class AnalysisView : public QWidget {
    Q_OBJECT

public:
    AnalysisView(QWidget *parent, Runs &runs);

    // The analysis of the boxes as they are now, where the reader left it.
    void write(const ParameterSource &boxes);

    QString text() const;
    QPlainTextEdit *textView() const { return m_text; }

private:
    Runs &m_runs;
    QPlainTextEdit *m_text;
};

} // namespace zorvek
