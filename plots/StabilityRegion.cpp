/*
 * Draws where one-step methods stay stable in the plane of z = hλ, together with the points the
 * eigenvalues give at the chosen step. fitRegion sets the ranges in the picture, and paintRegion
 * widens them to equal scales, lays out the frame, then traces each method's region with
 * regionLoops in the pixels of that final layout. The tracing samples regionGrowth on a grid and
 * links the crossings of zero into closed loops, which are filled and outlined. The markers, their
 * labels, the key and the CSV all take z as step times eigenvalue in the order of the picture's
 * eigenvalues, so hλ₁ is the same point in the pane and in the key. Inside or outside is decided
 * by inRegion for both markers and key.
 */
#include "plots/StabilityRegion.h"

#include "model/NumberText.h"
#include "plots/CsvText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace zorvek {
namespace {

using Complex = std::complex<double>;

// The ring outside the pane that closes the loops, in pixels beyond its edge.
constexpr double kRingGap = 8;

QString number(double value, std::string_view unit, std::string_view separator)
{
    return QString::fromStdString(formatWithPrefix(value, unit, separator));
}

// The sign is written by hand between the parts, so the imaginary part goes through number as a
// magnitude: −1 − 2i gives the text of −1, then " − j·", then that of 2. A zero imaginary part,
// also a negative zero, leaves the real part alone.
QString complexText(Complex z, std::string_view separator)
{
    QString text = number(z.real(), "", separator);
    if (z.imag() != 0)
        text += (std::signbit(z.imag()) ? QStringLiteral(" − j·") : QStringLiteral(" + j·")) +
                number(std::fabs(z.imag()), "", separator);
    return text;
}

// Maps each decimal digit to its subscript character, so 12 becomes "₁₂".
QString subscript(std::size_t n)
{
    static const QString kDigits = QStringLiteral("₀₁₂₃₄₅₆₇₈₉");
    QString text;
    for (const QChar digit : QString::number(n))
        text += kDigits[digit.digitValue()];
    return text;
}

// The length is passed along because a string_view need not end in a null character.
QString formulaOf(Method method)
{
    const std::string_view formula = methodInfo(method).formula;
    return QString::fromUtf8(formula.data(), static_cast<qsizetype>(formula.size()));
}

// A grid of growth values over the pane and a ring around it, and the
// crossings of |R| = 1 on its edges.
class Tracer {
public:
    // Takes the smaller and larger pixel of each axis, since a vertical axis may run from the
    // bottom pixel up. The cell is a target size in pixels: a width of 400 with cells of 3 gives
    // 134 columns of cells, each slightly narrower than 3, and at least 2 are kept in each
    // direction.
    Tracer(Method method, const PlotAxis &re, const PlotAxis &im, double cell)
        : m_left(std::min(re.from(), re.to())), m_right(std::max(re.from(), re.to())),
          m_top(std::min(im.from(), im.to())), m_bottom(std::max(im.from(), im.to()))
    {
        m_nx = std::max(2, static_cast<int>(std::ceil((m_right - m_left) / cell)));
        m_ny = std::max(2, static_cast<int>(std::ceil((m_bottom - m_top) / cell)));
        // Indices run from -1 to m_nx + 1, which is m_nx + 3 nodes a row: the pane's m_nx + 1 and
        // one ring node at each end.
        m_columns = m_nx + 3;
        m_values.resize(static_cast<std::size_t>(m_columns) * static_cast<std::size_t>(m_ny + 3));
        for (int j = -1; j <= m_ny + 1; ++j)
            for (int i = -1; i <= m_nx + 1; ++i) {
                // Ring nodes keep the value 1, which counts as outside. With the whole border
                // outside, no contour can leave the grid, so each one has to close.
                double g = 1;
                if (!ring(i, j)) {
                    g = regionGrowth(method, {re.valueAt(x(i)), im.valueAt(y(j))});
                    // NaN would spoil the interpolation in crossing, so such a node is set to
                    // plain outside.
                    if (std::isnan(g))
                        g = 1;
                }
                m_values[slot(i, j)] = g;
            }
    }

    // Cell (i, j) spans nodes i to i + 1 and j to j + 1, so starting at -1 and ending at m_nx and
    // m_ny takes in the cells between pane and ring. Call it once for a Tracer, as the segments
    // pile up in the members.
    std::vector<QPolygonF> loops()
    {
        for (int j = -1; j <= m_ny; ++j)
            for (int i = -1; i <= m_nx; ++i)
                addCell(i, j);
        return linked();
    }

private:
    bool ring(int i, int j) const { return i < 0 || j < 0 || i > m_nx || j > m_ny; }
    double x(int i) const
    {
        // With m_left 50, m_right 350 and m_nx 100, node 10 lies at pixel 80, node -1 at 42 and
        // node 101 at 358.
        return i < 0 ? m_left - kRingGap : i > m_nx ? m_right + kRingGap : m_left + (m_right - m_left) * i / m_nx;
    }
    double y(int j) const
    {
        return j < 0 ? m_top - kRingGap : j > m_ny ? m_bottom + kRingGap : m_top + (m_bottom - m_top) * j / m_ny;
    }
    std::size_t slot(int i, int j) const
    {
        // Both indices are shifted by one so that the ring node (-1, -1) lands in slot 0. With 103
        // columns, node (0, 0) is slot 104.
        return static_cast<std::size_t>(j + 1) * static_cast<std::size_t>(m_columns) + static_cast<std::size_t>(i + 1);
    }
    double value(int i, int j) const { return m_values[slot(i, j)]; }
    bool inside(int i, int j) const { return value(i, j) < 0; }

    // An edge from (i, j) to the right (horizontal) or downward.
    long long edgeId(int i, int j, bool horizontal) const
    {
        // Two numbers for each node, one for its edge to the right and one for its edge downward:
        // slot 104 gives 208 and 209. Neighbouring cells name their shared edge by the same node
        // and so get the same id, which is what lets linked join their segments.
        return 2 * static_cast<long long>(slot(i, j)) + (horizontal ? 0 : 1);
    }

    // Where the growth passes zero between the edge's two nodes, by linear interpolation.
    QPointF crossing(int i, int j, bool horizontal) const
    {
        const int i2 = horizontal ? i + 1 : i, j2 = horizontal ? j : j + 1;
        const QPointF a(x(i), y(j)), b(x(i2), y(j2));
        // Along the ring the crossing's place says nothing: halfway.
        if (ring(i, j) || ring(i2, j2))
            return (a + b) / 2;
        // Values -1 and 3 give t = 0.25, a quarter of the way from the first node. An infinite
        // value would turn the quotient into 0 or NaN, so the middle is taken instead.
        const double ga = value(i, j), gb = value(i2, j2);
        const double t = std::isinf(ga) || std::isinf(gb) ? 0.5 : ga / (ga - gb);
        return a + std::clamp(t, 0.0, 1.0) * (b - a);
    }

    // Records the segment under both of its edges. An edge with a crossing lies between two cells,
    // so it collects two segment indices, the first slot being filled before the second. The point
    // is stored twice with the same value, as both cells compute it from the same nodes.
    void segment(long long first, QPointF a, long long second, QPointF b)
    {
        const auto index = static_cast<int>(m_segments.size());
        m_segments.push_back({first, second});
        for (const auto &[id, point] : {std::pair{first, a}, std::pair{second, b}}) {
            m_points[id] = point;
            auto &ends = m_ends.try_emplace(id, std::array<int, 2>{-1, -1}).first->second;
            ends[ends[0] < 0 ? 0 : 1] = index;
        }
    }

    void addCell(int i, int j)
    {
        // One bit for each corner, clockwise on screen from the upper left: 1, 2, 4, 8. All
        // outside or all inside means that no contour passes through the cell.
        const int mask = (inside(i, j) ? 1 : 0) | (inside(i + 1, j) ? 2 : 0) | (inside(i + 1, j + 1) ? 4 : 0) |
                         (inside(i, j + 1) ? 8 : 0);
        if (mask == 0 || mask == 15)
            return;
        // The cell's edges: above (0), right (1), below (2), left (3), in
        // pixels, where j grows downward.
        const std::array<std::pair<long long, QPointF>, 4> edges = {{
            {edgeId(i, j, true), crossing(i, j, true)},
            {edgeId(i + 1, j, false), crossing(i + 1, j, false)},
            {edgeId(i, j + 1, true), crossing(i, j + 1, true)},
            {edgeId(i, j, false), crossing(i, j, false)},
        }};
        const auto join = [&](int a, int b) {
            segment(edges[a].first, edges[a].second, edges[b].first, edges[b].second);
        };
        // The sign of the corners' sum is that of their mean, taken as the value at the cell's
        // centre. It settles the two cases in which opposite corners are inside and the contour
        // could run either way.
        const bool centreInside = value(i, j) + value(i + 1, j) + value(i + 1, j + 1) + value(i, j + 1) < 0;
        switch (mask) {
        // A mask and its complement share a contour, since swapping inside and outside leaves the
        // crossed edges as they are: 1 and 14 both cut off the upper left corner.
        case 1:
        case 14:
            join(3, 0);
            break;
        case 2:
        case 13:
            join(0, 1);
            break;
        case 3:
        case 12:
            join(3, 1);
            break;
        case 4:
        case 11:
            join(1, 2);
            break;
        case 6:
        case 9:
            join(0, 2);
            break;
        case 7:
        case 8:
            join(3, 2);
            break;
        case 5: // corners 0 and 2 inside
            // With the centre inside, corners 0 and 2 are connected and the two segments cut off
            // the outside corners 1 and 3. Otherwise each inside corner is cut off by itself.
            if (centreInside) {
                join(0, 1);
                join(2, 3);
            } else {
                join(3, 0);
                join(1, 2);
            }
            break;
        case 10: // corners 1 and 3 inside
            if (centreInside) {
                join(3, 0);
                join(1, 2);
            } else {
                join(0, 1);
                join(2, 3);
            }
            break;
        default:
            break;
        }
    }

    // Walks from each unused segment to its neighbour across the shared edge until it comes back
    // to a used one. The walk ends on the edge it began with, so the first point is repeated as
    // the last.
    std::vector<QPolygonF> linked()
    {
        std::vector<QPolygonF> loops;
        std::vector<bool> used(m_segments.size(), false);
        for (std::size_t start = 0; start < m_segments.size(); ++start) {
            if (used[start])
                continue;
            QPolygonF loop;
            std::size_t current = start;
            long long at = m_segments[start][0];
            loop << m_points[at];
            while (!used[current]) {
                used[current] = true;
                const auto &ends = m_segments[current];
                // A segment's ends have no fixed direction, so the walk leaves by whichever end it
                // did not enter.
                at = ends[0] == at ? ends[1] : ends[0];
                loop << m_points[at];
                const auto &next = m_ends[at];
                // Of the two segments at this edge, goes on with the one that is not the current
                // one.
                const int other = next[0] == static_cast<int>(current) ? next[1] : next[0];
                if (other < 0)
                    break;
                current = static_cast<std::size_t>(other);
            }
            loops.push_back(loop);
        }
        return loops;
    }

    // The pane's edges, in pixels; the ring lies beyond them.
    double m_left, m_right, m_top, m_bottom;
    int m_nx = 0, m_ny = 0, m_columns = 0;
    std::vector<double> m_values;
    // Each segment as the ids of the two edges it joins.
    std::vector<std::array<long long, 2>> m_segments;
    std::unordered_map<long long, QPointF> m_points;
    // By edge id, the indices of the segments that end there; -1 marks a free place.
    std::unordered_map<long long, std::array<int, 2>> m_ends;
};

// The ranges widened about their middles until a pixel is as much of Re z as
// of Im z.
void equalScales(std::array<double, 2> &re, std::array<double, 2> &im, const QRectF &area)
{
    // The coarser of the two scales wins, so a range can only grow and nothing asked for is cut
    // off. If 4 units over 400 pixels meet 4 units over 200, the scale becomes 0.02 a pixel and
    // the first range grows to 8 units.
    const double perX = (re[1] - re[0]) / area.width(), perY = (im[1] - im[0]) / area.height();
    const double per = std::max(perX, perY);
    const double cx = (re[0] + re[1]) / 2, cy = (im[0] + im[1]) / 2;
    re = {cx - per * area.width() / 2, cx + per * area.width() / 2};
    im = {cy - per * area.height() / 2, cy + per * area.height() / 2};
}

// Makes exactly one pane, which paintRegion relies on when it takes the layout's front pane.
PlotPlan regionPlan(const RegionPicture &picture, const std::array<double, 2> &re, const std::array<double, 2> &im)
{
    PlotPlan plan;
    plan.x = {re[0], re[1], AxisScale::Linear, QStringLiteral("Re z"), {}};
    plan.panes.push_back({im[0], im[1], AxisScale::Linear, QStringLiteral("Im z"), {}});
    plan.side.push_back(regionKey(picture));
    return plan;
}

} // namespace

std::complex<double> amplification(Method method, std::complex<double> z)
{
    return methodInfo(method).amplification(z);
}

double regionGrowth(Method method, std::complex<double> z) { return methodInfo(method).growth(z); }

// The boundary |R| = 1 belongs to the region. A NaN growth fails the comparison and counts as
// outside, which agrees with the Tracer.
bool inRegion(Method method, std::complex<double> z) { return regionGrowth(method, z) <= 0; }

// The loops come back in the pixels of the axes given, so they fit only the layout those axes
// belong to. Where a region runs past the pane, its loop closes a few pixels outside, and the
// caller has to clip.
std::vector<QPolygonF> regionLoops(Method method, const PlotAxis &re, const PlotAxis &im, double cell)
{
    return Tracer(method, re, im, cell).loops();
}

std::vector<std::complex<double>> regionPoints(const RegionPicture &picture)
{
    std::vector<Complex> points;
    for (const Complex &lambda : picture.eigenvalues)
        points.push_back(picture.step * lambda);
    return points;
}

// Starts from the square of -1 to 1, so the origin and some room around it stay in view even
// without methods or eigenvalues.
void fitRegion(RegionPicture &picture)
{
    double left = -1, right = 1, bottom = -1, top = 1;
    const auto include = [&](double x0, double x1, double y0, double y1) {
        left = std::min(left, x0);
        right = std::max(right, x1);
        bottom = std::min(bottom, y0);
        top = std::max(top, y1);
    };
    for (const Method method : picture.methods) {
        const RegionExtent &extent = methodInfo(method).region;
        include(extent.reFrom, extent.reTo, extent.imFrom, extent.imTo);
    }
    // A point that is infinite or NaN is left out, as it would ruin the ranges for everything
    // else.
    for (const Complex &z : regionPoints(picture))
        if (std::isfinite(z.real()) && std::isfinite(z.imag()))
            include(z.real(), z.real(), z.imag(), z.imag());
    // The margin is a share of the fitted range: from -3 to 1 it is 0.48, which gives -3.48 to
    // 1.48.
    const double marginX = 0.12 * (right - left), marginY = 0.12 * (top - bottom);
    picture.re = {left - marginX, right + marginX};
    picture.im = {bottom - marginY, top + marginY};
}

namespace {

// A point within every region shown: of the one method by its name, of both,
// of all.
QString insideAll(const std::vector<Method> &methods)
{
    if (methods.size() == 1)
        return QStringLiteral("в области метода «%1»").arg(QString::fromUtf8(methodInfo(methods.front()).shownAs));
    return methods.size() == 2 ? QStringLiteral("в области обоих методов") : QStringLiteral("в области всех методов");
}

} // namespace

KeyBox regionKey(const RegionPicture &picture)
{
    const std::string &separator = picture.decimalSeparator;
    KeyBox key;
    for (const Method method : picture.methods) {
        key.rows.push_back({{QString::fromUtf8(methodInfo(method).shownAs)}, methodStyle(method)});
        key.rows.push_back({{QStringLiteral("  ") + formulaOf(method)}});
    }
    key.rows.push_back({{QStringLiteral("h = ") + number(picture.step, "с", separator)}, {}, kPlotInk, true});
    const std::vector<Complex> points = regionPoints(picture);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Collects the names of the methods whose region misses this point; an empty list means
        // that it lies in all of them.
        QStringList outside;
        for (const Method method : picture.methods)
            if (!inRegion(method, points[i]))
                outside << QString::fromUtf8(methodInfo(method).shownAs);
        key.rows.push_back(
            {{QStringLiteral("hλ") + subscript(i + 1) + QStringLiteral(" = ") + complexText(points[i], separator)}});
        // Without methods there is no region to be in, and insideAll would still speak of all
        // methods, so the row is left out.
        if (!picture.methods.empty()) {
            const QString where = outside.isEmpty()
                                      ? insideAll(picture.methods)
                                      : QStringLiteral("вне области: ") + outside.join(QStringLiteral(", "));
            key.rows.push_back({{QStringLiteral("    ") + where}, {}, outside.isEmpty() ? kPlotInk : kOkabeVermillion});
        }
    }
    return key;
}

PlotLayout paintRegion(QPainter &painter, QSize size, const RegionPicture &picture)
{
    painter.save();
    painter.setFont(plotFont());
    const QFontMetricsF metrics(painter.font());
    std::array<double, 2> re = picture.re, im = picture.im;
    // Twice: the second layout's margin follows the labels of the equal scales.
    PlotPlan plan = regionPlan(picture, re, im);
    PlotLayout layout = layoutPlot(metrics, size, plan, picture.decimalSeparator);
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass starts again from the picture's own ranges; widening the result of the pass
        // before would keep any excess from the earlier layout.
        re = picture.re;
        im = picture.im;
        equalScales(re, im, layout.panes.front().area);
        plan = regionPlan(picture, re, im);
        layout = layoutPlot(metrics, size, plan, picture.decimalSeparator);
    }
    paintPlotFrame(painter, size, plan, layout, picture.decimalSeparator);
    PlacedPane &pane = layout.panes.front();
    // This inner state holds the clip and the antialiasing for regions and markers; its restore
    // below drops them before the labels, while the font set above stays.
    painter.save();
    painter.setClipRect(pane.area.adjusted(1, 1, 0, 0));
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The axes of the plane.
    painter.setPen(QPen(kPlotInk, 1));
    painter.drawLine(QPointF(pane.x.pixelOf(0), pane.area.top()), QPointF(pane.x.pixelOf(0), pane.area.bottom()));
    painter.drawLine(QPointF(pane.area.left(), pane.y.pixelOf(0)), QPointF(pane.area.right(), pane.y.pixelOf(0)));
    constexpr double kCell = 3;
    for (const Method method : picture.methods) {
        const CurveStyle style = methodStyle(method);
        QPainterPath region;
        // With odd-even filling a loop inside another becomes a hole, whichever way either of them
        // was traced.
        region.setFillRule(Qt::OddEvenFill);
        for (const QPolygonF &loop : regionLoops(method, pane.x, pane.y, kCell)) {
            region.addPolygon(loop);
            region.closeSubpath();
        }
        QColor shade = style.colour;
        // The shade is mostly transparent, so the plane's axes and the regions of other methods
        // show through where they overlap.
        shade.setAlpha(46);
        painter.fillPath(region, shade);
        QPen outline = penOf(style);
        outline.setWidthF(2);
        painter.strokePath(region, outline);
    }
    const std::vector<Complex> points = regionPoints(picture);
    for (const Complex &z : points) {
        const QPointF at(clampedPixel(pane.x.pixelOf(z.real()), pane.area.left(), pane.area.right()),
                         clampedPixel(pane.y.pixelOf(z.imag()), pane.area.top(), pane.area.bottom()));
        // One method that misses the point is enough to mark it with a cross; a dot means that it
        // is inside the region of each method shown, or that none is shown.
        const bool outside = std::any_of(picture.methods.begin(), picture.methods.end(),
                                         [&z](Method method) { return !inRegion(method, z); });
        if (outside) {
            painter.setPen(QPen(kOkabeVermillion, 2.5, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(at + QPointF(-5, -5), at + QPointF(5, 5));
            painter.drawLine(at + QPointF(-5, 5), at + QPointF(5, -5));
        } else {
            painter.setPen(QPen(kPlotInk, 1));
            painter.setBrush(kPlotInk);
            painter.drawEllipse(at, 4, 4);
            painter.setBrush(Qt::NoBrush);
        }
    }
    painter.restore();
    // A second loop, so that the labels go over all regions and markers.
    for (std::size_t i = 0; i < points.size(); ++i) {
        const QPointF at(pane.x.pixelOf(points[i].real()), pane.y.pixelOf(points[i].imag()));
        const QString text = QStringLiteral("hλ") + subscript(i + 1);
        const QSizeF box = labelSize(metrics, text);
        // Upper left corners to try for the label box: above right, below right, above left, below
        // left, then one row further up and one further down on the right. For a box 14 high the
        // tops are 17 above the point, 3 below it, and at last 34 above and 20 below.
        const std::vector<QPointF> corners = {at + QPointF(7, -box.height() - 3),
                                              at + QPointF(7, 3),
                                              at + QPointF(-7 - box.width(), -box.height() - 3),
                                              at + QPointF(-7 - box.width(), 3),
                                              at + QPointF(7, -box.height() * 2 - 6),
                                              at + QPointF(7, box.height() + 6)};
        const bool outside = std::any_of(picture.methods.begin(), picture.methods.end(),
                                         [&](Method method) { return !inRegion(method, points[i]); });
        // A label without a place is not drawn; the point can still be read in the key.
        if (const auto place = placeLabel(layout, box, corners, pane.area.adjusted(1, 1, -1, -1)))
            paintLabel(painter, *place, text, outside ? kOkabeVermillion : kPlotInk);
    }
    paintPlotMessage(painter, layout, picture.message);
    painter.restore();
    return layout;
}

// One row for each eigenvalue, the columns in the order of the header: λ, the step, z, then |R|
// for each method. With λ = -2 and h = 0.1 the z columns hold -0.2 and 0.
std::string regionCsv(const RegionPicture &picture)
{
    const std::string &separator = picture.decimalSeparator;
    // The field separator is chosen from the decimal separator, so the two have to be passed on
    // together.
    const char field = csvFieldSeparator(separator);
    std::string text =
        std::string("lambda re (1/s)") + field + "lambda im (1/s)" + field + "h (s)" + field + "z re" + field + "z im";
    for (const Method method : picture.methods)
        text += field + std::string("|R| ") + std::string(methodInfo(method).name);
    text += '\n';
    for (const Complex &lambda : picture.eigenvalues) {
        const Complex z = picture.step * lambda;
        const std::array<double, 5> values = {lambda.real(), lambda.imag(), picture.step, z.real(), z.imag()};
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                text += field;
            appendCsvNumber(text, values[i], separator);
        }
        for (const Method method : picture.methods) {
            // The separator goes before each value here, because the five fixed columns already
            // stand in the row.
            text += field;
            appendCsvNumber(text, std::abs(amplification(method, z)), separator);
        }
        text += '\n';
    }
    return text;
}

} // namespace zorvek
