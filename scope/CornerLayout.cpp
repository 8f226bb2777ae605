#include "scope/CornerLayout.h"

#include "scope/DisplayScale.h"

#include <algorithm>
#include <array>
#include <tuple>

namespace zorvek {
namespace {

// Right of the amplitude labels, and a few pixels in from the other edges.
constexpr int kLeft = 44;
constexpr int kMargin = 4;
constexpr int kBottomMargin = 6;
// The time labels' band below the axis, and the ticks above it.
constexpr int kAxisAbove = 10;
constexpr int kAxisBelow = 34;

constexpr std::array<Corner, 4> kCorners = {Corner::TopLeft, Corner::TopRight, Corner::BottomLeft, Corner::BottomRight};

QRect cornerRect(QSize client, QSize box, Corner corner)
{
    const int left = kLeft;
    const int right = client.width() - kMargin - box.width();
    const int top = kMargin;
    const int topRight = kScopePanelArea.bottom() + 1 + kMargin;
    const int bottom = client.height() - kBottomMargin - box.height();
    switch (corner) {
    case Corner::TopLeft:
        return {QPoint(left, top), box};
    case Corner::TopRight:
        return {QPoint(right, topRight), box};
    case Corner::BottomLeft:
        return {QPoint(left, bottom), box};
    case Corner::BottomRight:
        break;
    }
    return {QPoint(right, bottom), box};
}

// How far a corner is from the one a box prefers: along the same edge of
// the picture first (top or bottom), then the same side, then across.
int distance(Corner preferred, Corner corner)
{
    const auto top = [](Corner c) { return c == Corner::TopLeft || c == Corner::TopRight; };
    const auto left = [](Corner c) { return c == Corner::TopLeft || c == Corner::BottomLeft; };
    return (top(preferred) != top(corner) ? 2 : 0) + (left(preferred) != left(corner) ? 1 : 0);
}

int axisCover(const QRect &area, const PictureContent &content, QSize client)
{
    const QRect band(20, content.axisY - kAxisAbove, client.width() - 23, kAxisAbove + kAxisBelow);
    return area.intersected(band).width();
}

int overlapArea(const std::vector<QRect> &rects)
{
    int area = 0;
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            const QRect both = rects[i].intersected(rects[j]);
            area += both.width() * both.height();
        }
    return area;
}

} // namespace

int coveredCurvePixels(const QRect &area, const PictureContent &content)
{
    int covered = 0;
    for (const std::vector<int> &rows : content.curves) {
        for (std::size_t c = 0; c < rows.size(); ++c) {
            const int x = kTraceLeft + static_cast<int>(c);
            if (x < area.left() || x > area.right())
                continue;
            const int previous = c == 0 ? rows[c] : rows[c - 1];
            const int top = std::max(std::min(previous, rows[c]), area.top());
            const int bottom = std::min(std::max(previous, rows[c]), area.bottom());
            covered += std::max(bottom - top + 1, 0);
        }
    }
    return covered;
}

std::vector<QRect> placeCornerBoxes(QSize client, const std::vector<CornerBox> &boxes, const PictureContent &content)
{
    if (boxes.empty() || boxes.size() > kCorners.size())
        return {};
    // Every way to give the boxes distinct corners: at most 24 for three.
    using Score = std::tuple<int, int, int, int>;
    std::vector<QRect> best;
    Score bestScore{};
    std::array<std::size_t, 4> order = {0, 1, 2, 3};
    do {
        std::vector<QRect> rects;
        int curves = 0, axis = 0, moved = 0;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const Corner corner = kCorners[order[i]];
            rects.push_back(cornerRect(client, boxes[i].size, corner));
            curves += coveredCurvePixels(rects.back(), content);
            axis += axisCover(rects.back(), content, client);
            moved += distance(boxes[i].preferred, corner);
        }
        const Score score{overlapArea(rects), curves, axis, moved};
        if (best.empty() || score < bestScore) {
            best = rects;
            bestScore = score;
        }
        // Only the first boxes.size() places count: skip the orders that
        // differ in the rest alone.
        std::reverse(order.begin() + static_cast<std::ptrdiff_t>(boxes.size()), order.end());
    } while (std::next_permutation(order.begin(), order.end()));
    return best;
}

} // namespace zorvek
