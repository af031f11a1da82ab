// Turns a short list of reference points into a function defined everywhere: straight lines
// between the points or an interpolating cubic spline, held at the first or last point's
// value outside the points' range.
//
// A fitter is immutable once built; evaluating it allocates nothing and it may be read from
// several threads.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "vorrel/helpers/errors.hpp"

namespace curveFitter {

struct CurvePt {
  double X = 0;
  double Y = 0;

  friend bool operator==(const CurvePt&, const CurvePt&) = default;
};

enum class CurveFitMode : int {
  Linear = 0,
  Spline = 1,
};

// "Linear" for Linear; "Spline" for any other value.
std::string_view String(CurveFitMode m);

// Linear when the text is "linear" in any case; Spline for any other text, the empty one
// included.
CurveFitMode ModeFromString(std::string_view text);

// A piecewise cubic: segment j covers [nodes[j], nodes[j+1]] and holds, per value
// component, four weights (cubic, square, linear, constant) in t = x - nodes[j].
class CubicSpline {
 public:
  // The empty spline: evaluates to an empty list.
  CubicSpline() = default;

  // The values at each x, one per x and component (x-major). The segment search moves
  // forward only, so the xs are expected in ascending order; x at or below the second node
  // uses the first segment, x beyond the last node the last one. Fewer than 2 nodes: an
  // empty list.
  std::vector<double> Evaluate(std::span<const double> xs) const;

  // The number of nodes (break points).
  std::size_t NodeCount() const { return nodes_.size(); }

 private:
  friend CubicSpline newCubicSpline(std::span<const double> x, std::span<const double> y);
  friend class CurveFitter;

  // The value of one component at x, searching the segment from the first one.
  double valueAt(double x, std::size_t component) const;
  std::size_t components() const;
  // The segment that holds x, searched forward from segment j.
  std::size_t segmentFrom(std::size_t j, double x) const;
  // The cubic of segment j and component c (of k) at x.
  double segmentValue(std::size_t j, std::size_t c, std::size_t k, double x) const;

  std::vector<double> nodes_;
  std::vector<double> weights_;
};

// The interpolating spline over n nodes x (strictly ascending) and n * k values y, node by
// node (y[i*k + c] is component c at node i): two nodes give the straight line, three the
// parabola through them (one segment from x[0] to x[2]), four or more the not-a-knot cubic
// spline. Fewer than two nodes, or fewer values than nodes: the empty spline.
CubicSpline newCubicSpline(std::span<const double> x, std::span<const double> y);

class CurveFitter {
 public:
  // The empty fitter: no points, all bounds 0; evaluates to 0 everywhere.
  CurveFitter() = default;

  // The first and last point's X and Y (not the extremes of Y).
  double MinX = 0;
  double MaxX = 0;
  float MinY = 0;
  float MaxY = 0;

  // MinY below MinX, MaxY above MaxX, the fitted curve in between.
  float Evaluate(double x) const;

  CurveFitMode FitMode() const { return fitMode_; }

 private:
  friend helpers::Result<CurveFitter> NewCurveFitter(CurveFitMode mode,
                                                     std::span<const CurvePt> points);

  float evalLinear(double x) const;
  float evalSpline(double x) const;

  CurveFitMode fitMode_ = CurveFitMode::Linear;
  std::vector<CurvePt> points_;  // kept for Linear
  CubicSpline spline_;           // built for any other mode
};

// A fitter over the points (copied), which must number at least 2 with strictly ascending
// X. Errors: "CurveFitter: Must have at least 2 points"; "CurveFitter: Point X values must
// be strictly ascending order. Fails at index <i>" (a NaN X fails too). A caller that
// goes on regardless uses the empty fitter, CurveFitter{}.
helpers::Result<CurveFitter> NewCurveFitter(CurveFitMode mode, std::span<const CurvePt> points);

}  // namespace curveFitter
