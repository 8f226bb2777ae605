#pragma once

#include "model/Methods.h"
#include "plots/PlotFrame.h"

#include <QPolygonF>
#include <QSize>
#include <QString>

#include <array>
#include <complex>
#include <string>
#include <vector>

class QPainter;

// The study window's stability view: the plane of z = h λ with each method's
// region |R(z)| <= 1, R its amplification over one step of x' = λ x, and the
// points h λ of the circuit's eigenvalues.
namespace zorvek {

// R(z) of the method's row, the R its step limits in the analysis come from.
std::complex<double> amplification(Method method, std::complex<double> z);

// |R(z)|² - 1 of the method's row: negative inside the region, with its
// digits kept near z = 0; infinite at a pole.
double regionGrowth(Method method, std::complex<double> z);

// The boundary |R(z)| = 1 within a pane, traced on a grid of cells about
// cell pixels wide (marching squares), in the pane's pixels: closed loops,
// each closed along a ring just outside the pane where the region leaves it,
// so that the loops filled odd-even shade the region within the pane.
std::vector<QPolygonF> regionLoops(Method method, const PlotAxis &re, const PlotAxis &im, double cell);

struct RegionPicture {
    std::vector<Method> methods;                   // the regions drawn, in this order
    std::vector<std::complex<double>> eigenvalues; // λ, 1/s
    double step = 0;                               // h, s: the points are h λ
    std::array<double, 2> re{-3.5, 1.5};           // the view, before its scales are made equal
    std::array<double, 2> im{-3, 3};
    std::string decimalSeparator = ",";
    QString message;
};

// The points h λ.
std::vector<std::complex<double>> regionPoints(const RegionPicture &picture);

// Whether z lies in the method's region, its boundary included.
bool inRegion(Method method, std::complex<double> z);

// The view that shows each chosen region's extent by its row (a bounded
// region whole) and every point, with a margin.
void fitRegion(RegionPicture &picture);

// The key: each method's region with its R, the step, and each point with
// its value and the regions it lies outside of.
KeyBox regionKey(const RegionPicture &picture);

// The whole view on any painter, the pane's two scales made equal so that a
// circle stays round. Returns where it put everything; its pane's axes are
// those drawn.
PlotLayout paintRegion(QPainter &painter, QSize size, const RegionPicture &picture);

// The points as CSV: each eigenvalue, h, z = h λ and |R(z)| for each method drawn.
std::string regionCsv(const RegionPicture &picture);

} // namespace zorvek
