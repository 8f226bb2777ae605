#include "exports/SvgPicture.h"

#include "model/Errors.h"

#include <QBuffer>
#include <QFont>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QStringList>
#include <QTextItem>
#include <QTransform>
#include <QXmlStreamWriter>

#include <cmath>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <utility>

namespace zorvek {
namespace {

// As browsers and drawing programs count, so that a pixel stays a pixel.
constexpr int kDotsPerInch = 96;
// Qt lays text out in 64ths of a pixel: places closer than this are one.
constexpr qreal kSamePlace = 1.0 / 128;
const QString kXlink = QStringLiteral("http://www.w3.org/1999/xlink");

bool samePlace(qreal a, qreal b) { return std::abs(a - b) < kSamePlace; }

QString number(qreal value) { return QString::number(value, 'g', 8); }

// XML 1.0 has no place for most control characters, which a box's text
// may hold as typed.
QString xmlText(QString text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        const bool allowed = u >= 0x20 ? !c.isSurrogate() && u < 0xFFFE : u == u'\t' || u == u'\n' || u == u'\r';
        if (!allowed)
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

// A family as CSS names it: bare where it is a run of plain words, which
// every reader takes, quoted otherwise.
QString cssFamily(QString family)
{
    static const QRegularExpression plainWords(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*( [A-Za-z][A-Za-z0-9-]*)*$"));
    static const QStringList keywords{"serif",     "sans-serif", "monospace", "cursive", "fantasy",
                                      "system-ui", "inherit",    "initial",   "unset",   "default"};
    if (plainWords.match(family).hasMatch() && !keywords.contains(family, Qt::CaseInsensitive))
        return family;
    family.replace(u'\\', QLatin1String("\\\\")).replace(u'\'', QLatin1String("\\'"));
    return u'\'' + family + u'\'';
}

QString genericFamily(const QFont &font)
{
    switch (font.styleHint()) {
    case QFont::Serif:
        return QStringLiteral("serif");
    case QFont::TypeWriter:
    case QFont::Monospace:
        return QStringLiteral("monospace");
    case QFont::Cursive:
        return QStringLiteral("cursive");
    case QFont::Fantasy:
        return QStringLiteral("fantasy");
    default:
        return QStringLiteral("sans-serif");
    }
}

// The font's own families, the faces it is designed for and those that
// stand in for them, then the generic family, where any viewer finds a face.
QString fontFamilies(const QFont &font)
{
    QStringList families;
    for (const QString &family : font.families().isEmpty() ? QStringList{font.family()} : font.families())
        families.append(cssFamily(family));
    families.append(genericFamily(font));
    return families.join(QLatin1String(", "));
}

QString pathData(const QPainterPath &path)
{
    QString d;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        if (e.isCurveTo() && i + 2 < path.elementCount()) {
            const QPainterPath::Element &c2 = path.elementAt(i + 1);
            const QPainterPath::Element &end = path.elementAt(i + 2);
            d += QStringLiteral("C%1 %2 %3 %4 %5 %6")
                     .arg(number(e.x), number(e.y), number(c2.x), number(c2.y), number(end.x), number(end.y));
            i += 2;
        } else {
            d += (e.isMoveTo() ? u'M' : u'L') + number(e.x) + u' ' + number(e.y);
        }
    }
    return d;
}

QString pointList(const QPointF *points, int count)
{
    QStringList list;
    list.reserve(count);
    for (int i = 0; i < count; ++i)
        list.append(number(points[i].x()) + u',' + number(points[i].y()));
    return list.join(u' ');
}

// Everything but gradients and patterns, which QPainter then paints as an
// image, and blending, which it leaves out.
QPaintEngine::PaintEngineFeatures svgFeatures()
{
    return QPaintEngine::PrimitiveTransform | QPaintEngine::PixmapTransform | QPaintEngine::AlphaBlend |
           QPaintEngine::Antialiasing | QPaintEngine::PainterPaths | QPaintEngine::ConstantOpacity;
}

// A paint engine that writes each drawing as an SVG element. QPainter
// hands it a line of text in pieces, one for each script and each font
// that has the glyphs (DejaVu Sans for "⁻⁸" where Liberation Sans lacks
// them), each at its own place; pieces that follow each other on one line
// are kept until the line is whole, so that a viewer lays it out as the
// painter did rather than piece by piece in its own face's widths.
class SvgEngine final : public QPaintEngine {
public:
    SvgEngine(QSize size, QString title, QString description)
        : QPaintEngine(svgFeatures()), m_xml(&m_bytes), m_size(size), m_title(std::move(title)),
          m_description(std::move(description))
    {}

    QByteArray document() const { return m_bytes; }

    bool begin(QPaintDevice *) override;
    bool end() override;
    void updateState(const QPaintEngineState &state) override;

    using QPaintEngine::drawLines;
    using QPaintEngine::drawPoints;
    using QPaintEngine::drawPolygon;
    using QPaintEngine::drawRects;
    void drawPath(const QPainterPath &path) override;
    void drawPolygon(const QPointF *points, int pointCount, PolygonDrawMode mode) override;
    void drawLines(const QLineF *lines, int lineCount) override;
    void drawRects(const QRectF *rects, int rectCount) override;
    void drawPoints(const QPointF *points, int pointCount) override;
    void drawPixmap(const QRectF &target, const QPixmap &pixmap, const QRectF &source) override;
    void drawImage(const QRectF &target, const QImage &image, const QRectF &source,
                   Qt::ImageConversionFlags flags) override;
    void drawTextItem(const QPointF &origin, const QTextItem &item) override;
    Type type() const override { return User; }

private:
    // A fill of the text background colour, which QPainter draws under
    // each piece of text in opaque background mode.
    struct Background {
        QRectF rect;
        QColor colour;
        QTransform transform;
        bool antialiased = false;
    };

    // The pieces of one line of text so far.
    struct TextLine {
        QPointF origin; // the first piece's, on the baseline
        qreal end = 0;  // where a next piece would begin
        QString text;
        QFont font;
        QColor colour;
        QTransform transform;
        bool rightToLeft = false;
        std::optional<Background> background; // the pieces' backgrounds together
    };

    // Runs a drawing; a failed allocation fails the document rather than
    // unwinding through QPainter.
    template <typename Drawing>
    void guarded(Drawing drawing) noexcept
    {
        try {
            drawing();
        } catch (const std::bad_alloc &) {
            m_failed = true;
        }
    }

    void flushText();
    void writeText(const TextLine &line);
    void writeBackground(const Background &background);
    void openClipGroup();
    void clipTo(const QPainterPath &path, Qt::ClipOperation operation);
    qreal penPixels() const;
    qreal aliasedShift() const;
    QColor withOpacity(QColor colour) const;
    void writeColour(const QString &attribute, const QColor &colour);
    void writeCrispness(bool antialiased);
    void writeTransform(const QTransform &transform);
    void writeStroke();
    void writeShape(const QString &tag, const std::function<void()> &geometry, bool closed, QPointF strokeShift,
                    Qt::FillRule rule = Qt::WindingFill);

    QByteArray m_bytes;
    QXmlStreamWriter m_xml;
    QSize m_size;
    QString m_title;
    QString m_description;
    bool m_failed = false;

    QPen m_pen;
    QBrush m_brush;
    QBrush m_backgroundBrush;
    Qt::BGMode m_backgroundMode = Qt::TransparentMode;
    QTransform m_transform;
    qreal m_opacity = 1;
    bool m_antialiased = false;
    std::optional<QPainterPath> m_clip; // in the document's pixels
    bool m_clipEnabled = false;
    bool m_clipChanged = false;
    bool m_clipGroupOpen = false;
    int m_clipCount = 0;

    std::optional<TextLine> m_line;
    std::optional<Background> m_heldBackground; // drawn, but perhaps under the next piece of text
};

bool SvgEngine::begin(QPaintDevice *)
{
    guarded([this] {
        m_xml.setAutoFormatting(true);
        m_xml.writeStartDocument();
        m_xml.writeStartElement(QStringLiteral("svg"));
        m_xml.writeDefaultNamespace(QStringLiteral("http://www.w3.org/2000/svg"));
        m_xml.writeNamespace(kXlink, QStringLiteral("xlink"));
        m_xml.writeAttribute(QStringLiteral("version"), QStringLiteral("1.1"));
        m_xml.writeAttribute(QStringLiteral("width"), QString::number(m_size.width()));
        m_xml.writeAttribute(QStringLiteral("height"), QString::number(m_size.height()));
        m_xml.writeAttribute(QStringLiteral("viewBox"),
                             QStringLiteral("0 0 %1 %2").arg(m_size.width()).arg(m_size.height()));
        m_xml.writeTextElement(QStringLiteral("title"), xmlText(m_title));
        m_xml.writeTextElement(QStringLiteral("desc"), xmlText(m_description));
    });
    return !m_failed;
}

bool SvgEngine::end()
{
    guarded([this] {
        flushText();
        if (m_clipGroupOpen)
            m_xml.writeEndElement();
        m_xml.writeEndElement();
        m_xml.writeEndDocument();
    });
    return !m_failed && !m_xml.hasError();
}

void SvgEngine::updateState(const QPaintEngineState &state)
{
    guarded([&] {
        // QPainter keeps the background out of the flags, so all but the
        // clip, which builds on what came before, is read afresh.
        m_pen = state.pen();
        m_brush = state.brush();
        m_backgroundBrush = state.backgroundBrush();
        m_backgroundMode = state.backgroundMode();
        m_transform = state.transform();
        m_opacity = state.opacity();
        m_antialiased = state.renderHints().testFlag(QPainter::Antialiasing);
        const DirtyFlags dirty = state.state();
        if (dirty & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) {
            // What was drawn before belongs to the old clip's group.
            flushText();
            if (dirty & DirtyClipPath)
                clipTo(state.clipPath(), state.clipOperation());
            if (dirty & DirtyClipRegion) {
                QPainterPath path;
                path.addRegion(state.clipRegion());
                clipTo(path, state.clipOperation());
            }
            if (dirty & DirtyClipEnabled)
                m_clipEnabled = state.isClipEnabled();
            m_clipChanged = true;
        }
    });
}

// The clip is given in the painter's coordinates at the time.
void SvgEngine::clipTo(const QPainterPath &path, Qt::ClipOperation operation)
{
    const QPainterPath mapped = m_transform.map(path);
    switch (operation) {
    case Qt::NoClip:
        m_clip.reset();
        break;
    case Qt::ReplaceClip:
        m_clip = mapped;
        break;
    case Qt::IntersectClip:
        m_clip = m_clip ? m_clip->intersected(mapped) : mapped;
        break;
    }
    m_clipEnabled = operation != Qt::NoClip;
}

// Elements drawn under one clip go into one group that the clip cuts.
void SvgEngine::openClipGroup()
{
    if (!m_clipChanged)
        return;
    m_clipChanged = false;
    if (m_clipGroupOpen) {
        m_xml.writeEndElement();
        m_clipGroupOpen = false;
    }
    if (!m_clipEnabled || !m_clip)
        return;
    const QString id = QStringLiteral("clip%1").arg(++m_clipCount);
    m_xml.writeStartElement(QStringLiteral("clipPath"));
    m_xml.writeAttribute(QStringLiteral("id"), id);
    m_xml.writeEmptyElement(QStringLiteral("path"));
    m_xml.writeAttribute(QStringLiteral("d"), pathData(*m_clip));
    if (m_clip->fillRule() == Qt::OddEvenFill)
        m_xml.writeAttribute(QStringLiteral("clip-rule"), QStringLiteral("evenodd"));
    m_xml.writeEndElement();
    m_xml.writeStartElement(QStringLiteral("g"));
    m_xml.writeAttribute(QStringLiteral("clip-path"), QStringLiteral("url(#%1)").arg(id));
    m_clipGroupOpen = true;
}

// The pen's width on the document, where a cosmetic pen's is its own.
qreal SvgEngine::penPixels() const
{
    const qreal width = m_pen.widthF();
    if (width == 0 || m_pen.isCosmetic())
        return std::max<qreal>(width, 1);
    return width * std::sqrt(std::abs(m_transform.determinant()));
}

// Without antialiasing, QPainter puts the spare pixel of a stroke of odd
// width to the right of and below the line; the stroke moves half a pixel
// there, so that its edges fall on the pixels' edges as on the screen.
qreal SvgEngine::aliasedShift() const
{
    if (m_antialiased)
        return 0;
    const qreal pixels = penPixels();
    const qreal whole = std::round(pixels);
    return std::abs(pixels - whole) < kSamePlace && std::fmod(whole, 2) == 1 ? 0.5 : 0;
}

QColor SvgEngine::withOpacity(QColor colour) const
{
    colour.setAlphaF(static_cast<float>(colour.alphaF() * m_opacity));
    return colour;
}

void SvgEngine::writeColour(const QString &attribute, const QColor &colour)
{
    m_xml.writeAttribute(attribute, colour.name(QColor::HexRgb));
    if (colour.alpha() < 255)
        m_xml.writeAttribute(attribute + QLatin1String("-opacity"), number(colour.alphaF()));
}

// Painted without antialiasing, a shape covers whole pixels.
void SvgEngine::writeCrispness(bool antialiased)
{
    if (!antialiased)
        m_xml.writeAttribute(QStringLiteral("shape-rendering"), QStringLiteral("crispEdges"));
}

void SvgEngine::writeTransform(const QTransform &transform)
{
    if (transform.isIdentity())
        return;
    m_xml.writeAttribute(QStringLiteral("transform"),
                         QStringLiteral("matrix(%1 %2 %3 %4 %5 %6)")
                             .arg(number(transform.m11()), number(transform.m12()), number(transform.m21()),
                                  number(transform.m22()), number(transform.dx()), number(transform.dy())));
}

void SvgEngine::writeStroke()
{
    writeColour(QStringLiteral("stroke"), withOpacity(m_pen.color()));
    const bool cosmetic = m_pen.isCosmetic() || m_pen.widthF() == 0;
    const qreal width = cosmetic ? penPixels() : m_pen.widthF();
    m_xml.writeAttribute(QStringLiteral("stroke-width"), number(width));
    if (cosmetic)
        m_xml.writeAttribute(QStringLiteral("vector-effect"), QStringLiteral("non-scaling-stroke"));
    switch (m_pen.capStyle()) {
    case Qt::FlatCap:
        m_xml.writeAttribute(QStringLiteral("stroke-linecap"), QStringLiteral("butt"));
        break;
    case Qt::RoundCap:
        m_xml.writeAttribute(QStringLiteral("stroke-linecap"), QStringLiteral("round"));
        break;
    default:
        m_xml.writeAttribute(QStringLiteral("stroke-linecap"), QStringLiteral("square"));
        break;
    }
    switch (m_pen.joinStyle()) {
    case Qt::BevelJoin:
        m_xml.writeAttribute(QStringLiteral("stroke-linejoin"), QStringLiteral("bevel"));
        break;
    case Qt::RoundJoin:
        m_xml.writeAttribute(QStringLiteral("stroke-linejoin"), QStringLiteral("round"));
        break;
    default:
        m_xml.writeAttribute(QStringLiteral("stroke-linejoin"), QStringLiteral("miter"));
        m_xml.writeAttribute(QStringLiteral("stroke-miterlimit"), number(m_pen.miterLimit()));
        break;
    }
    if (m_pen.style() != Qt::SolidLine) {
        // Qt counts dashes in pen widths.
        QStringList dashes;
        for (const qreal dash : m_pen.dashPattern())
            dashes.append(number(dash * width));
        m_xml.writeAttribute(QStringLiteral("stroke-dasharray"), dashes.join(u','));
        if (m_pen.dashOffset() != 0)
            m_xml.writeAttribute(QStringLiteral("stroke-dashoffset"), number(m_pen.dashOffset() * width));
    }
}

// The shape's fill and stroke in one element, or in two where the stroke
// alone moves by half a pixel.
void SvgEngine::writeShape(const QString &tag, const std::function<void()> &geometry, bool closed, QPointF strokeShift,
                           Qt::FillRule rule)
{
    const bool fill = closed && m_brush.style() != Qt::NoBrush;
    const bool stroke = m_pen.style() != Qt::NoPen;
    if (!fill && !stroke)
        return;
    flushText();
    openClipGroup();
    const auto element = [&](bool filled, bool stroked) {
        m_xml.writeEmptyElement(tag);
        geometry();
        if (filled)
            writeColour(QStringLiteral("fill"), withOpacity(m_brush.color()));
        else
            m_xml.writeAttribute(QStringLiteral("fill"), QStringLiteral("none"));
        if (filled && rule == Qt::OddEvenFill)
            m_xml.writeAttribute(QStringLiteral("fill-rule"), QStringLiteral("evenodd"));
        if (stroked)
            writeStroke();
        writeCrispness(m_antialiased);
        writeTransform(stroked ? m_transform * QTransform::fromTranslate(strokeShift.x(), strokeShift.y())
                               : m_transform);
    };
    if (fill && stroke && !strokeShift.isNull()) {
        element(true, false);
        element(false, true);
    } else {
        element(fill, stroke);
    }
}

void SvgEngine::drawPath(const QPainterPath &path)
{
    guarded([&] {
        const qreal shift = aliasedShift();
        writeShape(
            QStringLiteral("path"), [&] { m_xml.writeAttribute(QStringLiteral("d"), pathData(path)); }, true,
            {shift, shift}, path.fillRule());
    });
}

void SvgEngine::drawPolygon(const QPointF *points, int pointCount, PolygonDrawMode mode)
{
    guarded([&] {
        const qreal shift = aliasedShift();
        const bool polyline = mode == PolylineMode;
        writeShape(
            polyline ? QStringLiteral("polyline") : QStringLiteral("polygon"),
            [&] { m_xml.writeAttribute(QStringLiteral("points"), pointList(points, pointCount)); }, !polyline,
            {shift, shift}, mode == OddEvenMode ? Qt::OddEvenFill : Qt::WindingFill);
    });
}

void SvgEngine::drawLines(const QLineF *lines, int lineCount)
{
    guarded([&] {
        const qreal shift = aliasedShift();
        // A flat end covers no pixel beyond it, so a level or upright line
        // moves only across itself.
        const bool flat = m_pen.capStyle() == Qt::FlatCap && m_transform.type() <= QTransform::TxScale;
        for (int i = 0; i < lineCount; ++i) {
            const QLineF &line = lines[i];
            if (line.p1() == line.p2() && m_pen.capStyle() == Qt::FlatCap)
                continue;
            const QPointF strokeShift(flat && line.dx() != 0 && line.dy() == 0 ? 0 : shift,
                                      flat && line.dy() != 0 && line.dx() == 0 ? 0 : shift);
            writeShape(
                QStringLiteral("line"),
                [&] {
                    m_xml.writeAttribute(QStringLiteral("x1"), number(line.x1()));
                    m_xml.writeAttribute(QStringLiteral("y1"), number(line.y1()));
                    m_xml.writeAttribute(QStringLiteral("x2"), number(line.x2()));
                    m_xml.writeAttribute(QStringLiteral("y2"), number(line.y2()));
                },
                false, strokeShift);
        }
    });
}

void SvgEngine::drawRects(const QRectF *rects, int rectCount)
{
    guarded([&] {
        // QPainter fills the text background just before each piece of
        // text; it waits here to go under the whole line.
        if (rectCount == 1 && m_backgroundMode == Qt::OpaqueMode && m_pen.style() == Qt::NoPen &&
            m_brush == m_backgroundBrush) {
            if (m_heldBackground)
                flushText();
            m_heldBackground = Background{rects[0], withOpacity(m_brush.color()), m_transform, m_antialiased};
            return;
        }
        const qreal shift = aliasedShift();
        for (int i = 0; i < rectCount; ++i) {
            const QRectF &rect = rects[i];
            writeShape(QStringLiteral("rect"),
                       [&] {
                           m_xml.writeAttribute(QStringLiteral("x"), number(rect.x()));
                           m_xml.writeAttribute(QStringLiteral("y"), number(rect.y()));
                           m_xml.writeAttribute(QStringLiteral("width"), number(rect.width()));
                           m_xml.writeAttribute(QStringLiteral("height"), number(rect.height()));
                       },
                       true, {shift, shift});
        }
    });
}

// A point is a square of the pen's width, or a disc with a round cap, in
// the pen's colour.
void SvgEngine::drawPoints(const QPointF *points, int pointCount)
{
    guarded([&] {
        if (m_pen.style() == Qt::NoPen)
            return;
        flushText();
        openClipGroup();
        const qreal side = penPixels();
        const qreal shift = aliasedShift();
        for (int i = 0; i < pointCount; ++i) {
            const QPointF centre = m_transform.map(points[i]) + QPointF(shift, shift);
            if (m_pen.capStyle() == Qt::RoundCap) {
                m_xml.writeEmptyElement(QStringLiteral("circle"));
                m_xml.writeAttribute(QStringLiteral("cx"), number(centre.x()));
                m_xml.writeAttribute(QStringLiteral("cy"), number(centre.y()));
                m_xml.writeAttribute(QStringLiteral("r"), number(side / 2));
            } else {
                m_xml.writeEmptyElement(QStringLiteral("rect"));
                m_xml.writeAttribute(QStringLiteral("x"), number(centre.x() - side / 2));
                m_xml.writeAttribute(QStringLiteral("y"), number(centre.y() - side / 2));
                m_xml.writeAttribute(QStringLiteral("width"), number(side));
                m_xml.writeAttribute(QStringLiteral("height"), number(side));
            }
            writeColour(QStringLiteral("fill"), withOpacity(m_pen.color()));
            writeCrispness(m_antialiased);
        }
    });
}

void SvgEngine::drawPixmap(const QRectF &target, const QPixmap &pixmap, const QRectF &source)
{
    drawImage(target, pixmap.toImage(), source, Qt::AutoColor);
}

// An image goes in as PNG.
void SvgEngine::drawImage(const QRectF &target, const QImage &image, const QRectF &source, Qt::ImageConversionFlags)
{
    guarded([&] {
        flushText();
        openClipGroup();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.copy(source.toAlignedRect()).save(&buffer, "PNG")) {
            m_failed = true;
            return;
        }
        m_xml.writeEmptyElement(QStringLiteral("image"));
        m_xml.writeAttribute(QStringLiteral("x"), number(target.x()));
        m_xml.writeAttribute(QStringLiteral("y"), number(target.y()));
        m_xml.writeAttribute(QStringLiteral("width"), number(target.width()));
        m_xml.writeAttribute(QStringLiteral("height"), number(target.height()));
        m_xml.writeAttribute(QStringLiteral("preserveAspectRatio"), QStringLiteral("none"));
        if (!m_antialiased)
            m_xml.writeAttribute(QStringLiteral("image-rendering"), QStringLiteral("optimizeSpeed"));
        if (m_opacity < 1)
            m_xml.writeAttribute(QStringLiteral("opacity"), number(m_opacity));
        writeTransform(m_transform);
        m_xml.writeAttribute(kXlink, QStringLiteral("href"),
                             QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()));
    });
}

void SvgEngine::drawTextItem(const QPointF &origin, const QTextItem &item)
{
    guarded([&] {
        std::optional<Background> background;
        if (m_heldBackground) {
            const QRectF &rect = m_heldBackground->rect;
            const bool under = samePlace(rect.left(), origin.x()) && rect.top() <= origin.y() &&
                               origin.y() <= rect.bottom() && m_heldBackground->transform == m_transform;
            if (under) {
                background = m_heldBackground;
                m_heldBackground.reset();
            } else {
                flushText();
            }
        }
        const QColor colour = withOpacity(m_pen.color());
        const bool rightToLeft = item.renderFlags().testFlag(QTextItem::RightToLeft);
        // Pieces laid out in visual order join only where that is the
        // order of their characters.
        const bool continues = m_line && !m_line->rightToLeft && !rightToLeft && samePlace(m_line->end, origin.x()) &&
                               samePlace(m_line->origin.y(), origin.y()) && m_line->font == item.font() &&
                               m_line->colour == colour && m_line->transform == m_transform &&
                               (!background || m_line->background);
        if (continues) {
            m_line->text += item.text();
            m_line->end = origin.x() + item.width();
            if (background)
                m_line->background->rect |= background->rect;
            return;
        }
        if (m_line)
            writeText(*m_line);
        m_line = TextLine{
            origin, origin.x() + item.width(), item.text(), item.font(), colour, m_transform, rightToLeft, background};
    });
}

void SvgEngine::flushText()
{
    if (m_line) {
        writeText(*m_line);
        m_line.reset();
    }
    if (m_heldBackground) {
        writeBackground(*m_heldBackground);
        m_heldBackground.reset();
    }
}

void SvgEngine::writeBackground(const Background &background)
{
    openClipGroup();
    m_xml.writeEmptyElement(QStringLiteral("rect"));
    m_xml.writeAttribute(QStringLiteral("x"), number(background.rect.x()));
    m_xml.writeAttribute(QStringLiteral("y"), number(background.rect.y()));
    m_xml.writeAttribute(QStringLiteral("width"), number(background.rect.width()));
    m_xml.writeAttribute(QStringLiteral("height"), number(background.rect.height()));
    writeColour(QStringLiteral("fill"), background.colour);
    writeCrispness(background.antialiased);
    writeTransform(background.transform);
}

void SvgEngine::writeText(const TextLine &line)
{
    if (line.background)
        writeBackground(*line.background);
    openClipGroup();
    const QFont &font = line.font;
    m_xml.writeStartElement(QStringLiteral("text"));
    m_xml.writeAttribute(QStringLiteral("x"), number(line.origin.x()));
    m_xml.writeAttribute(QStringLiteral("y"), number(line.origin.y()));
    m_xml.writeAttribute(QStringLiteral("font-family"), fontFamilies(font));
    m_xml.writeAttribute(QStringLiteral("font-size"),
                         number(font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * kDotsPerInch / 72));
    if (font.weight() != QFont::Normal)
        m_xml.writeAttribute(QStringLiteral("font-weight"), QString::number(font.weight()));
    if (font.style() != QFont::StyleNormal)
        m_xml.writeAttribute(QStringLiteral("font-style"),
                             font.style() == QFont::StyleItalic ? QStringLiteral("italic") : QStringLiteral("oblique"));
    writeColour(QStringLiteral("fill"), line.colour);
    writeTransform(line.transform);
    m_xml.writeAttribute(QStringLiteral("xml:space"), QStringLiteral("preserve"));
    m_xml.writeCharacters(xmlText(line.text));
    m_xml.writeEndElement();
}

// A device of the document's size at 96 dots per inch, painted by its engine.
class SvgDevice final : public QPaintDevice {
public:
    SvgDevice(QSize size, const QString &title, const QString &description)
        : m_size(size), m_engine(size, title, description)
    {}

    QPaintEngine *paintEngine() const override { return &m_engine; }
    QByteArray document() const { return m_engine.document(); }

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
            return m_size.width();
        case PdmHeight:
            return m_size.height();
        case PdmWidthMM:
            return qRound(m_size.width() * 25.4 / kDotsPerInch);
        case PdmHeightMM:
            return qRound(m_size.height() * 25.4 / kDotsPerInch);
        case PdmNumColors:
            return std::numeric_limits<int>::max();
        case PdmDepth:
            return 32;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return kDotsPerInch;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return QPaintDevice::metric(metric);
    }

private:
    QSize m_size;
    mutable SvgEngine m_engine; // QPaintDevice hands out its engine from a const function
};

} // namespace

QByteArray svgPicture(QSize size, const QString &title, const QString &description,
                      const std::function<void(QPainter &)> &paint)
{
    SvgDevice device(size, title, description);
    QPainter painter;
    if (!painter.begin(&device))
        throw OutOfMemoryError();
    paint(painter);
    // The document is whole once the painting ends.
    if (!painter.end())
        throw OutOfMemoryError();
    return device.document();
}

} // namespace zorvek
