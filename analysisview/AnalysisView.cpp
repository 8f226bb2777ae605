/*
 * Keeps a read-only text widget filled with the circuit's analysis. Each write gathers the figures
 * from the boxes and the runs' Euler errors, turns them into toned lines and rebuilds the whole
 * document. Nothing is kept between writes, so the text is as old as the last one.
 */
#include "analysisview/AnalysisView.h"

#include "model/AnalysisReport.h"
#include "model/Runs.h"
#include "scope/Faces.h"
#include "scope/Palette.h"
#include "texts/AnalysisText.h"
#include "widgets/Accessibility.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <vector>

namespace zorvek {

AnalysisView::AnalysisView(QWidget *parent, Runs &runs)
    : QWidget(parent), m_runs(runs), m_text(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("AnalysisView"));
    m_text->setObjectName(QStringLiteral("AnalysisText"));
    m_text->setReadOnly(true);
    m_text->setFont(designFont(Face::WindowSans, 13));
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    describe(
        m_text, QStringLiteral("Анализ цепи"),
        QStringLiteral("Уравнения состояния, собственные значения, устойчивость метода Эйлера и погрешность расчёта"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
}

QString AnalysisView::text() const { return m_text->toPlainText(); }

void AnalysisView::write(const ParameterSource &boxes)
{
    // Read before clear(), which empties the document and with it the scroll range.
    const int scrolled = m_text->verticalScrollBar()->value();
    const std::vector<AnalysisLine> lines =
        analysisLines(gatherAnalysis(boxes, m_runs.eulerErrors()), boxes.decimalSeparator());
    m_text->clear();
    QTextCursor cursor(m_text->document());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // A cleared document already holds one block, so a new one is needed only from the second
        // line on.
        if (i > 0)
            cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
        QTextCharFormat format;
        if (lines[i].tone != Tone::Plain) {
            // A tone that is neither Plain nor Stable gets the other verdict colour, chosen
            // against the text's background.
            format.setForeground(verdictColour(lines[i].tone == Tone::Stable, m_text->palette().color(QPalette::Base)));
            format.setFontWeight(QFont::Bold);
        }
        cursor.insertText(lines[i].text, format);
    }
    // setValue clamps to the range, so a text that became shorter ends up at its bottom.
    m_text->verticalScrollBar()->setValue(scrolled);
}

} // namespace zorvek
