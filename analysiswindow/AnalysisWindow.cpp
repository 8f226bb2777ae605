/*
 * Shows the circuit analysis in a tool window that stays above the others. showFor writes the
 * text, shows the window and places it the first time; refresh rewrites it only while it is
 * visible. Both go through write, which rebuilds the document from the boxes and the runs' Euler
 * errors. The frame is worked out when the placement asks for it, from where the owner and the
 * oscilloscope are at that moment.
 */
#include "analysiswindow/AnalysisWindow.h"

#include "model/AnalysisReport.h"
#include "model/Runs.h"
#include "scope/Faces.h"
#include "scope/Palette.h"
#include "texts/AnalysisText.h"
#include "widgets/Accessibility.h"
#include "widgets/FramePlacement.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <QScreen>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace zorvek {
namespace {

constexpr QSize kSize(480, 520);
// Narrower, the lines wrap too often; lower, too little shows at once.
constexpr QSize kMinimumSize(300, 220);

} // namespace

// Works on rectangles alone and touches no widget or screen, so a placement can be computed
// without any window.
QRect analysisWindowFrame(const QRect &available, const QRect &ownerFrame, const std::optional<QRect> &scopeFrame,
                          QSize preferred, QSize minimum)
{
    return frameBeside(available, ownerFrame, scopeFrame, preferred, minimum);
}

// The placement's function keeps the bare owner and oscilloscope pointers, so both must be alive
// whenever it is called. The oscilloscope may be null.
AnalysisWindow::AnalysisWindow(QWidget *owner, Runs &runs, const QWidget *oscilloscope)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), m_runs(runs), m_text(new QPlainTextEdit(this)),
      m_placement(new FramePlacement(this, [owner, oscilloscope](QMargins margins) {
          // A hidden oscilloscope counts as none, so no room is kept clear for it.
          const std::optional<QRect> scope =
              oscilloscope && oscilloscope->isVisible() ? std::optional(oscilloscope->frameGeometry()) : std::nullopt;
          // The sizes are those of the contents, while the placement deals in frames, hence the
          // margins: 1 left, 1 right, 30 above and 1 below turn 480×520 into 482×551.
          return analysisWindowFrame(owner->screen()->availableGeometry(), owner->frameGeometry(), scope,
                                     kSize.grownBy(margins), kMinimumSize.grownBy(margins));
      }))
{
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QStringLiteral("Анализ цепи"));
    resize(kSize);
    setMinimumSize(kMinimumSize);
    m_text->setObjectName(QStringLiteral("AnalysisText"));
    m_text->setReadOnly(true);
    m_text->setFont(designFont(Face::WindowSans, 13));
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    describe(
        m_text, QStringLiteral("Анализ цепи"),
        QStringLiteral("Уравнения состояния, собственные значения, устойчивость метода Эйлера и погрешность расчёта"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_text);
}

void AnalysisWindow::showFor(const ParameterSource &boxes)
{
    // Written before show(), so that the window does not appear with an old or empty text.
    write(boxes);
    show();
    // Only the first showing places the window; later ones must not override a spot the user moved
    // it to.
    if (!m_placed) {
        m_placement->place();
        m_placed = true;
    }
    bringToFront(this);
}

void AnalysisWindow::refresh(const ParameterSource &boxes)
{
    // A hidden window can be skipped because showFor writes the text afresh.
    if (isVisible())
        write(boxes);
}

QString AnalysisWindow::text() const { return m_text->toPlainText(); }

void AnalysisWindow::write(const ParameterSource &boxes)
{
    // Taken before clear() resets the scroll bar, and put back once the lines are in, so a refresh
    // does not throw the reader to the top.
    const int scrolled = m_text->verticalScrollBar()->value();
    const std::vector<AnalysisLine> lines =
        analysisLines(gatherAnalysis(boxes, m_runs.eulerErrors()), boxes.decimalSeparator());
    m_text->clear();
    QTextCursor cursor(m_text->document());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        QTextCharFormat format;
        if (lines[i].tone != Tone::Plain) {
            format.setForeground(verdictColour(lines[i].tone == Tone::Stable, m_text->palette().color(QPalette::Base)));
            format.setFontWeight(QFont::Bold);
        }
        cursor.insertText(lines[i].text, format);
    }
    m_text->verticalScrollBar()->setValue(scrolled);
}

} // namespace zorvek
