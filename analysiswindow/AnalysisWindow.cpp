#include "analysiswindow/AnalysisWindow.h"

#include "analysiswindow/AnalysisReport.h"
#include "model/RunRecord.h"
#include "model/Transient.h"
#include "scope/Faces.h"
#include "widgets/FramePlacement.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr QSize kSize(480, 520);

} // namespace

QPoint analysisWindowPlace(const QRect &desktop, const QRect &ownerFrame, QSize frameSize)
{
    const int x = std::min(ownerFrame.right() + 1, desktop.right() + 1 - frameSize.width());
    const int y = std::min(ownerFrame.bottom() + 1 - frameSize.height(), desktop.bottom() + 1 - frameSize.height());
    return {std::max(x, desktop.left()), std::max(y, desktop.top())};
}

AnalysisWindow::AnalysisWindow(QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), m_text(new QPlainTextEdit(this)),
      m_placement(new zorvek::FramePlacement(this, [owner](const QRect &desktop, QSize frame) {
          return analysisWindowPlace(desktop, owner->frameGeometry(), frame);
      }))
{
    setObjectName(QStringLiteral("AnalysisWindow"));
    setWindowTitle(QStringLiteral("Анализ цепи"));
    resize(kSize);
    m_text->setObjectName(QStringLiteral("AnalysisText"));
    m_text->setReadOnly(true);
    m_text->setFont(zorvek::designFont(zorvek::Face::WindowSans, 13));
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setAccessibleName(QStringLiteral("Анализ цепи"));
    m_text->setAccessibleDescription(
        QStringLiteral("Уравнения состояния, собственные значения, устойчивость метода Эйлера и погрешность расчёта"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_text);
}

void AnalysisWindow::showFor(const zorvek::ParameterSource &boxes)
{
    write(boxes);
    show();
    if (!m_placed) {
        m_placement->place();
        m_placed = true;
    }
    zorvek::bringToFront(this);
}

void AnalysisWindow::refresh(const zorvek::ParameterSource &boxes)
{
    if (isVisible())
        write(boxes);
}

QString AnalysisWindow::text() const { return m_text->toPlainText(); }

void AnalysisWindow::write(const zorvek::ParameterSource &boxes)
{
    const int scrolled = m_text->verticalScrollBar()->value();
    m_text->setPlainText(zorvek::analysisReport(boxes, zorvek::simulationState(), zorvek::lastRun()));
    m_text->verticalScrollBar()->setValue(scrolled);
}
