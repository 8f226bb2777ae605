#include "analysiswindow/AnalysisWindow.h"

#include "analysiswindow/AnalysisText.h"
#include "model/AnalysisReport.h"
#include "model/Runs.h"
#include "scope/Faces.h"
#include "scope/Palette.h"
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

// The edges of the available area and of the frames to keep clear of, inside it.
std::vector<int> edges(int first, int end, const std::vector<QRect> &frames, bool horizontal)
{
    std::vector<int> at = {first, end};
    for (const QRect &frame : frames) {
        for (const int edge :
             horizontal ? std::array{frame.left(), frame.right() + 1} : std::array{frame.top(), frame.bottom() + 1})
            if (edge > first && edge < end)
                at.push_back(edge);
    }
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

// The best place clear of the frames, or nothing when none has room for the
// minimum.
std::optional<QRect> placeClearOf(const QRect &available, const QRect &ownerFrame, const std::vector<QRect> &frames,
                                  QSize preferred, QSize minimum)
{
    const std::vector<int> xs = edges(available.left(), available.right() + 1, frames, true);
    const std::vector<int> ys = edges(available.top(), available.bottom() + 1, frames, false);
    std::optional<QRect> best;
    const auto score = [&](const QRect &r) {
        const QPoint beside(ownerFrame.right() + 1, ownerFrame.bottom() + 1 - r.height());
        return std::pair(-r.width() * r.height(), (r.topLeft() - beside).manhattanLength());
    };
    for (std::size_t x1 = 0; x1 < xs.size(); ++x1)
        for (std::size_t x2 = x1 + 1; x2 < xs.size(); ++x2)
            for (std::size_t y1 = 0; y1 < ys.size(); ++y1)
                for (std::size_t y2 = y1 + 1; y2 < ys.size(); ++y2) {
                    const QRect room(QPoint(xs[x1], ys[y1]), QPoint(xs[x2] - 1, ys[y2] - 1));
                    if (std::any_of(frames.begin(), frames.end(),
                                    [&room](const QRect &frame) { return room.intersects(frame); }))
                        continue;
                    const QSize size = preferred.boundedTo(room.size());
                    if (size.width() < minimum.width() || size.height() < minimum.height())
                        continue;
                    const int x = std::clamp(ownerFrame.right() + 1, room.left(), room.right() + 1 - size.width());
                    const int y = std::clamp(ownerFrame.bottom() + 1 - size.height(), room.top(),
                                             room.bottom() + 1 - size.height());
                    const QRect place(QPoint(x, y), size);
                    if (!best || score(place) < score(*best))
                        best = place;
                }
    return best;
}

} // namespace

QRect analysisWindowFrame(const QRect &available, const QRect &ownerFrame, const std::optional<QRect> &scopeFrame,
                          QSize preferred, QSize minimum)
{
    preferred = preferred.boundedTo(available.size());
    minimum = minimum.boundedTo(preferred);
    std::vector<std::vector<QRect>> clearOf = {{ownerFrame}};
    if (scopeFrame)
        clearOf = {{ownerFrame, *scopeFrame}, {*scopeFrame}};
    clearOf.emplace_back();
    for (const std::vector<QRect> &frames : clearOf)
        if (const auto place = placeClearOf(available, ownerFrame, frames, preferred, minimum))
            return *place;
    return {available.topLeft(), preferred};
}

AnalysisWindow::AnalysisWindow(QWidget *owner, Runs &runs, const QWidget *oscilloscope)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), m_runs(runs), m_text(new QPlainTextEdit(this)),
      m_placement(new FramePlacement(this, [owner, oscilloscope](QMargins margins) {
          const std::optional<QRect> scope =
              oscilloscope && oscilloscope->isVisible() ? std::optional(oscilloscope->frameGeometry()) : std::nullopt;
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
    write(boxes);
    show();
    if (!m_placed) {
        m_placement->place();
        m_placed = true;
    }
    bringToFront(this);
}

void AnalysisWindow::refresh(const ParameterSource &boxes)
{
    if (isVisible())
        write(boxes);
}

QString AnalysisWindow::text() const { return m_text->toPlainText(); }

void AnalysisWindow::write(const ParameterSource &boxes)
{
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
            format.setForeground(lines[i].tone == Tone::Stable ? kVerdictStable : kVerdictUnstable);
            format.setFontWeight(QFont::Bold);
        }
        cursor.insertText(lines[i].text, format);
    }
    m_text->verticalScrollBar()->setValue(scrolled);
}

} // namespace zorvek
