/*
 * Gathers the results of the last run and of the step study, lays them out as numbered sections on
 * A4 pages and writes the finished PDF to a file. protocolOf collects the fixed sections and
 * leaves figures empty; a caller adds what studyFigure gives. saveProtocol then has writePages
 * drive Pages, a cursor that moves down the page and starts a new one when a part does not fit.
 * The PDF is built whole in memory before the target path is touched. The trace points into the
 * runs, so these must stay unchanged until the saving is done.
 */
#include "protocol/Protocol.h"

#include "assets/Assets.h"
#include "files/SaveFile.h"
#include "model/Runs.h"
#include "scope/Faces.h"
#include "study/Study.h"
#include "texts/AnalysisText.h"
#include "texts/MeasurementText.h"
#include "zorvek/Version.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>
#include <memory>
#include <utility>

namespace zorvek {
namespace {

// A point is 1200 / 72, about 16.7 dots, so rounding to dots does not show.
constexpr int kDotsPerInch = 1200;
// Left, top, right, bottom: of A4's 210 mm this leaves 170 mm for the text, about 8031 dots.
constexpr QMarginsF kMarginsMm(20, 15, 20, 15);
constexpr QSizeF kSchematicSize(470, 388); // the asset's own, as the main window shows it
constexpr qreal kSchematicShare = 0.8;     // of the text's width
constexpr QColor kRule(160, 160, 160);

// Faces that Debian ships and that may be embedded, so that every viewer
// shows the file as it was written and its text can be selected.
QFont protocolFont(qreal points, bool bold = false)
{
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

// The pages, filled from the top: a part that does not fit where the last
// one ended begins a new page. Lengths are in the writer's dots.
class Pages {
public:
    // The painter starts on the writer here, so the resolution and page layout must be set before
    // Pages is made. The first page's footer is drawn here too and needs the footer text already
    // in place.
    Pages(QPdfWriter &writer, QString footer) : m_writer(writer), m_footer(std::move(footer)), m_painter(&writer)
    {
        const QRect paint = writer.pageLayout().paintRectPixels(writer.resolution());
        // Only the size of the paint rectangle is used, since the painter's origin already lies
        // inside the margins. The 20 points taken off the bottom hold the footer, which beginPage
        // draws from 8 to 20 points below the area.
        m_area = QRectF(0, 0, paint.width(), paint.height() - points(20));
        beginPage();
    }

    qreal points(qreal value) const { return value * m_writer.resolution() / 72.0; }
    qreal width() const { return m_area.width(); }
    // Measured for the writer, not the screen, so that the result is in the same dots as m_y.
    qreal lineSpacing(const QFont &font) const { return QFontMetricsF(font, &m_writer).lineSpacing(); }

    // May carry the cursor past the bottom; the next call of room then turns the page, and the gap
    // is not repeated at its top.
    void skip(qreal height) { m_y += height; }

    // Room for height more on this page, or a new page.
    void room(qreal height)
    {
        // At the very top of a page the part is placed however tall it is, since a new page would
        // offer no more room.
        if (m_y > m_area.top() && m_y + height > m_area.bottom()) {
            m_writer.newPage();
            // Raised before beginPage, which prints the number in the footer.
            ++m_page;
            beginPage();
        }
    }

    // The text wrapped to the width; a line that does not fit goes to the
    // next page.
    void text(const QString &text, const QFont &font)
    {
        QTextLayout layout(text, font, &m_writer);
        QTextOption option;
        // A single word wider than the page is broken inside instead of running over the margin.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
            line.setLineWidth(width());
        layout.endLayout();
        m_painter.setPen(Qt::black);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Asked line by line, so a paragraph may split between pages. This has to come before
            // the drawing, because it may reset m_y.
            room(line.height());
            // Drawing adds the line's own position to the given point; taking line.y() off puts
            // its top exactly at m_y, whichever page it is on.
            line.draw(&m_painter, QPointF(0, m_y - line.y()));
            m_y += line.height();
        }
    }

    // A numbered heading, kept on one page with the next following dots.
    void heading(const QString &text, qreal following)
    {
        const QFont font = protocolFont(13, true);
        skip(points(12));
        // following is only reserved, not used up: the caller draws that much next, and the room
        // it asks for is then already there.
        room(lineSpacing(font) + points(4) + following);
        // The parameter hides the method of the same name, hence this->.
        this->text(text, font);
        skip(points(4));
    }

    // The height a drawing of this size takes at most this wide, within a page.
    qreal figureHeight(QSizeF size, qreal wide) const { return size.height() * figureScale(size, wide); }

    // A drawing in units of size, scaled to at most this wide and centred.
    void figure(QSizeF size, qreal wide, const std::function<void(QPainter &)> &paint)
    {
        const qreal scale = figureScale(size, wide);
        // Before the translation, since a new page changes m_y.
        room(size.height() * scale);
        m_painter.save();
        // Moved first and scaled second, so that the offset counts in dots while paint and the
        // clip count in units of size.
        m_painter.translate((width() - size.width() * scale) / 2, m_y);
        m_painter.scale(scale, scale);
        m_painter.setClipRect(QRectF(QPointF(0, 0), size));
        paint(m_painter);
        // Drops the scale, the clip and whatever font or pen paint has set, so that the text after
        // the figure is not affected.
        m_painter.restore();
        m_y += size.height() * scale;
    }

    // Rows of cells at the given shares of the width, the first row bold,
    // with rules between them; a text wider than its cell is shortened in
    // the middle. Without shares, each column takes the width of its widest
    // text, the columns together at most the page's.
    void table(const std::vector<QStringList> &rows, std::vector<qreal> shares = {})
    {
        const QFont font = protocolFont(10);
        const QFont bold = protocolFont(10, true);
        if (shares.empty())
            shares = naturalShares(rows, font, bold);
        // The headings above tables reserve their rows with the same factor of 1.5; changing it
        // here alone would let a heading part from its rows.
        const qreal height = lineSpacing(font) * 1.5;
        const qreal pad = points(4);
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // A table breaks between rows, never inside one, and its header is not repeated on the
            // next page.
            room(height);
            m_painter.setFont(r == 0 ? bold : font);
            const QFontMetricsF metrics(m_painter.font(), &m_writer);
            qreal x = 0;
            // The shares decide the number of columns: a row with fewer cells gets empty ones
            // through value(), and cells beyond the shares are not drawn.
            for (std::size_t c = 0; c < shares.size(); ++c) {
                const qreal cell = shares[c] * width();
                const QRectF box(x + pad, m_y, cell - 2 * pad, height);
                m_painter.setPen(Qt::black);
                m_painter.drawText(
                    box, Qt::AlignLeft | Qt::AlignVCenter,
                    metrics.elidedText(rows[r].value(static_cast<qsizetype>(c)), Qt::ElideMiddle, box.width()));
                x += cell;
            }
            m_y += height;
            m_painter.setPen(QPen(kRule, points(0.5)));
            m_painter.drawLine(QPointF(0, m_y), QPointF(width(), m_y));
        }
    }

private:
    std::vector<qreal> naturalShares(const std::vector<QStringList> &rows, const QFont &font, const QFont &bold) const
    {
        std::vector<qreal> widths;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const QFontMetricsF metrics(r == 0 ? bold : font, &m_writer);
            // Grows to the longest row met so far, so rows may differ in length.
            widths.resize(std::max<std::size_t>(widths.size(), static_cast<std::size_t>(rows[r].size())), 0);
            for (qsizetype c = 0; c < rows[r].size(); ++c)
                widths[static_cast<std::size_t>(c)] = std::max(widths[static_cast<std::size_t>(c)],
                                                               metrics.horizontalAdvance(rows[r][c]) + 2 * points(4));
        }
        qreal total = 0;
        for (const qreal each : widths)
            total += each;
        // Divided by the larger of the two, so narrow tables keep their natural width and wide
        // ones shrink in proportion. On a page of 8000 dots, columns of 3000 and 1000 get 0.375
        // and 0.125; columns of 12000 and 4000 get 0.75 and 0.25.
        for (qreal &each : widths)
            each /= std::max(total, width());
        return widths;
    }

    qreal figureScale(QSizeF size, qreal wide) const
    {
        // The tighter of the width and height limits, which keeps the proportions. figureHeight
        // and figure both use it, so the height reserved under a heading is the height drawn.
        return std::min(std::min(wide, width()) / size.width(), m_area.height() / size.height());
    }

    void beginPage()
    {
        m_y = m_area.top();
        // The footer's font and pen are undone below, because a page can begin in the middle of a
        // text or table that has set its own.
        m_painter.save();
        m_painter.setFont(protocolFont(8));
        m_painter.setPen(Qt::darkGray);
        const QRectF line(0, m_area.bottom() + points(8), width(), points(12));
        m_painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, m_footer);
        m_painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("стр. %1").arg(m_page));
        m_painter.restore();
    }

    QPdfWriter &m_writer;
    QString m_footer;
    // Its destruction with Pages ends the painting and completes the PDF, so the writer has to
    // outlive this object.
    QPainter m_painter;
    QRectF m_area;
    // The top of the next part, in dots from the top of the area.
    qreal m_y = 0;
    int m_page = 1;
};

std::vector<QStringList> valueRows(const ScopeInputs &scope)
{
    std::vector<QStringList> rows{{QStringLiteral("Величина"), QStringLiteral("Значение"), QStringLiteral("Единица")}};
    for (const Box box : kListingOrder) {
        const BoxInfo &info = boxInfo(box);
        // Box values count from 1 and the texts from 0, so the box of value 1 reads boxTexts[0];
        // at() throws if the text is not there.
        rows.push_back({QString::fromUtf8(info.name),
                        QString::fromStdString(scope.boxTexts.at(static_cast<std::size_t>(box) - 1)),
                        QString::fromUtf8(info.unit)});
    }
    return rows;
}

// What the picture shows beyond the boxes: the legend's lines after theirs.
QString scopeCaption(const ProtocolInputs &protocol)
{
    QStringList caption;
    const std::vector<std::string> legend = legendLines(protocol.scope);
    // The legend starts with one line for each listed box, which section 1 already shows. It must
    // have at least that many lines for this start to be valid.
    for (auto line = legend.begin() + static_cast<std::ptrdiff_t>(kListingOrder.size()); line != legend.end(); ++line)
        caption.append(QString::fromStdString(*line));
    if (!protocol.trace)
        caption.append(QStringLiteral("Кривой нет: с этими значениями расчёт не выполнен"));
    return caption.join(QStringLiteral(". ")) + QLatin1Char('.');
}

// The last run's measurements under the analysis, with their heading kept
// beside the table's first rows.
void writeMeasurements(Pages &pages, const ProtocolInputs &protocol)
{
    const QFont body = protocolFont(10);
    const QFont bold = protocolFont(10, true);
    pages.skip(pages.lineSpacing(body));
    // Room for the heading and three table rows at the table's 1.5 line spacings, so that the
    // heading is not left alone at the bottom of a page.
    pages.room(pages.lineSpacing(bold) + pages.lineSpacing(body) * 1.5 * 3);
    pages.text(QStringLiteral("Показатели переходного процесса: расчёт и точное решение в моменты отсчётов"), bold);
    if (!protocol.measurements) {
        pages.text(QStringLiteral("  расчёта ещё не было"), body);
        return;
    }
    const std::string &separator = protocol.scope.decimalSeparator;
    pages.skip(pages.points(4));
    // The numbers' columns alike, wide enough for a number or a reason.
    pages.table(measurementRows(*protocol.measurements, separator), {0.37, 0.21, 0.21, 0.21});
    pages.skip(pages.points(4));
    pages.text(dampedPeriodText(*protocol.measurements, separator), body);
}

void writePages(QPdfWriter &writer, const ProtocolInputs &protocol)
{
    const QString made = protocol.made.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
    Pages pages(writer, QStringLiteral("Zorvek %1 · протокол от %2").arg(QLatin1String(kVersion), made));
    const QFont body = protocolFont(10);

    pages.text(QStringLiteral("Протокол расчёта переходного процесса"), protocolFont(16, true));
    pages.skip(pages.points(4));
    pages.text(QStringLiteral("Линейная цепь с источниками E1 и I8, катушками L6 и L7 и конденсатором C2: метод "
                              "переменных состояния, явный метод Эйлера."),
               body);
    pages.text(QStringLiteral("Программа: Zorvek %1").arg(QLatin1String(kVersion)), body);
    pages.text(QStringLiteral("Дата и время: %1").arg(made), body);

    const std::vector<QStringList> values = valueRows(protocol.scope);
    // Reserves every row, the header included, so the whole table stands on one page with its
    // heading.
    pages.heading(QStringLiteral("1. Значения элементов"),
                  pages.lineSpacing(body) * 1.5 * static_cast<qreal>(values.size()));
    pages.table(values, {0.4, 0.35, 0.25});

    // Given to both calls below, so that the reserved and the drawn height agree. About 6425 dots
    // for 470 units, a scale near 13.7.
    const qreal schematicWidth = pages.width() * kSchematicShare;
    pages.heading(QStringLiteral("2. Схема цепи"), pages.figureHeight(kSchematicSize, schematicWidth));
    pages.figure(kSchematicSize, schematicWidth, [](QPainter &painter) {
        paintAsset(painter, QStringLiteral("schematic"), QRectF(QPointF(0, 0), kSchematicSize));
    });

    const QSizeF scopeSize(kScopeClientSize);
    pages.heading(QStringLiteral("3. Осциллограмма"), pages.figureHeight(scopeSize, pages.width()));
    pages.figure(scopeSize, pages.width(), [&protocol](QPainter &painter) {
        // The painter arrives with the font the protocol used last, so the oscilloscope's own face
        // is set first. One unit here is one pixel of the window, and the figure's scale enlarges
        // it.
        painter.setFont(scopeFont());
        paintScopePicture(painter, kScopeClientSize, protocol.scope, protocol.options, protocol.trace);
    });
    pages.skip(pages.points(4));
    pages.text(scopeCaption(protocol), body);

    pages.heading(QStringLiteral("4. Анализ цепи"), pages.lineSpacing(body) * 3);
    for (const QString &line :
         analysisText(protocol.analysis, protocol.scope.decimalSeparator).split(QLatin1Char('\n'))) {
        // An empty line of the analysis becomes a gap of half a line.
        if (line.isEmpty())
            pages.skip(pages.lineSpacing(body) / 2);
        else
            pages.text(line, body);
    }

    writeMeasurements(pages, protocol);

    // Continues after the four fixed headings above; another fixed section would have to move it.
    int number = 5;
    for (const ProtocolFigure &figure : protocol.figures) {
        // One unit of the figure is a point as long as the page is wide enough. A width of 640
        // exceeds the page's 482 points or so, so such a figure shrinks to about 0.75 and its
        // 10-unit text to about 7.5 points.
        const qreal wide = pages.points(figure.size.width());
        pages.heading(QStringLiteral("%1. %2").arg(number++).arg(figure.heading),
                      pages.figureHeight(figure.size, wide));
        pages.figure(figure.size, wide, [&figure](QPainter &painter) {
            // The body's face and size, in the figure's units of a point.
            QFont font = protocolFont(10);
            // A pixel size counts in the figure's units. A size in points would first become 167
            // at 1200 dpi and then be enlarged again by the figure's scale.
            font.setPixelSize(10);
            painter.setFont(font);
            figure.paint(painter);
        });
        if (!figure.table.empty()) {
            pages.skip(pages.points(6));
            pages.table(figure.table);
        }
    }
}

} // namespace

ProtocolInputs protocolOf(Runs &runs, const ParameterSource &boxes, const ScopeInputs &inputs,
                          const ScopeOptions &options)
{
    ProtocolInputs protocol;
    protocol.made = QDateTime::currentDateTime();
    protocol.scope = inputs;
    protocol.options = options;
    protocol.analysis = gatherAnalysis(boxes, runs.eulerErrors());
    // Made for the same client width at which writePages later paints the picture, so the trace
    // fits it.
    protocol.trace = traceLayer(runs, inputs, options, kScopeClientSize.width());
    // Without a completed run the field stays empty, and the protocol says that there has been no
    // calculation yet.
    if (const Run *run = runs.completed())
        protocol.measurements = measureRun(*run);
    return protocol;
}

std::optional<ProtocolFigure> studyFigure(const Study &study, const ParameterSource &boxes, const StudyChoices &choices)
{
    // whole.study is dereferenced below without a test, so ladderCurrentFor may be true only when
    // the study holds a ladder.
    if (!study.ladderCurrentFor(boxes) || choices.errorMethods.empty() || choices.errorSignals.empty())
        return std::nullopt;
    StudyChoices fitted = choices;
    // Drops the ranges fixed in the window, so that the plot is fitted to the whole step study
    // however the user has zoomed; the chosen methods and signals stay.
    fitted.ranges[static_cast<std::size_t>(StudyView::Error)].reset();
    ErrorPicture whole = std::get<ErrorPicture>(studyPicture(study, StudyView::Error, fitted).content);
    // The figure outlives this state of the study, which goes on following the boxes.
    auto steps = std::make_shared<const StepStudy>(*whole.study);
    // The picture holds a bare pointer, now to the shared copy. The lambda below captures steps
    // only to keep that copy alive; without it the pointer would dangle once this function
    // returns.
    whole.study = steps.get();
    whole.message.clear();
    std::vector<QStringList> table;
    for (const std::vector<QString> &row : errorTable(whole))
        table.emplace_back(row.begin(), row.end());
    // Static, so the lambda can use it without capturing it, and shared with the figure's size so
    // that the plot fills its frame.
    static constexpr QSize kSize(640, 420);
    return ProtocolFigure{QStringLiteral("Погрешность от шага"), QSizeF(kSize),
                          [whole, steps](QPainter &painter) { paintErrors(painter, kSize, whole); }, std::move(table)};
}

void saveProtocol(const FilePath &path, const ProtocolInputs &protocol)
{
    QByteArray bytes;
    {
        // The inner block ends the writer and the buffer before bytes is used, so saveFile gets
        // the complete document. An exception while painting leaves the file at path as it was.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kDotsPerInch);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, kMarginsMm, QPageLayout::Millimeter));
        writer.setTitle(QStringLiteral("Протокол расчёта переходного процесса"));
        writer.setCreator(QStringLiteral("Zorvek %1").arg(QLatin1String(kVersion)));
        writePages(writer, protocol);
    }
    saveFile(bytes, path);
}

} // namespace zorvek
