#pragma once

#include <string>
#include <string_view>
#include <vector>

// One axis of a plot with real axes: the range it shows, where that range
// lies in pixels, and its ticks, at 1-2-5 steps or at decades.
namespace zorvek {

enum class AxisScale { Linear, Logarithmic };

struct AxisTick {
    double value = 0;   // in the axis' quantity, SI units
    bool major = false; // a major tick carries a label and a grid line
    std::string label;  // UTF-8, empty for a minor tick
};

class PlotAxis {
public:
    // [low, high] shown from pixel from (low) to pixel to (high); to is less
    // than from for a vertical axis that grows upward. A logarithmic axis
    // needs 0 < low; low < high always.
    PlotAxis(double low, double high, AxisScale scale, double from, double to);

    // The range that shows values from least to most with a margin; a single
    // value gets a range around it. Logarithmic: least and most positive.
    static PlotAxis fitting(double least, double most, AxisScale scale, double from, double to);

    double low() const { return m_low; }
    double high() const { return m_high; }
    AxisScale scale() const { return m_scale; }
    double from() const { return m_from; }
    double to() const { return m_to; }

    double pixelOf(double value) const;
    double valueAt(double pixel) const;

    // Zoomed by factor (below 1 zooms in) about the value under pixel, which
    // stays where it is.
    PlotAxis zoomedAbout(double pixel, double factor) const;
    // Moved so that what lay at pixel p now lies at p + pixels.
    PlotAxis pannedBy(double pixels) const;
    // Showing the values between two pixels, in either order.
    PlotAxis between(double first, double second) const;
    // The same range on other pixels, as when the plot is resized.
    PlotAxis onPixels(double from, double to) const;

    // The SI prefix of a linear axis' labels ("мк", "м", "", "к", ...), chosen
    // so that the largest label lies from 1 to below 1000; its factor too.
    std::string_view prefix() const;
    double prefixFactor() const;

    // Linear: major ticks at a 1-2-5 step giving at most about maxMajor of
    // them, labelled in the prefix's unit with as many decimals as the step
    // needs, a true minus sign and the given separator. Logarithmic: major
    // ticks at decades ("10⁻⁶"), every second or fifth when there are many,
    // and minor ones at 2..9 times a decade when few decades show.
    std::vector<AxisTick> ticks(int maxMajor, std::string_view decimalSeparator) const;

private:
    double position(double value) const; // linear in pixels: the value or its logarithm
    double m_low;
    double m_high;
    AxisScale m_scale;
    double m_from;
    double m_to;
};

// The step of 1, 2 or 5 times a power of ten that cuts span into at most
// count steps (at least one).
double niceStep(double span, int count);

// 10 raised to exponent with the exponent written in superscript: "10⁻⁶".
std::string powerOfTen(int exponent);

} // namespace zorvek
