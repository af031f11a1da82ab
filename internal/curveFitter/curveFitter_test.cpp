#include "internal/curveFitter/curveFitter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace curveFitter {
namespace {

const std::vector<CurvePt> kThree = {{0, 0}, {12, 50}, {35.4, 100}};
const std::vector<CurvePt> kAQI = {{0, 0},       {12, 50},     {35.4, 100},  {55.4, 150},
                                   {150.4, 200}, {250.4, 300}, {350.4, 400}, {500.4, 500}};
const std::vector<CurvePt> kUneven = {{-3, 2}, {-1, -1}, {0.5, 4}, {4, 0}, {10, 7}};
const std::vector<CurvePt> kFour = {{0, 1}, {1, 3}, {3, 2}, {4, 5}};

CurveFitter mustFit(CurveFitMode mode, const std::vector<CurvePt>& pts) {
  auto f = NewCurveFitter(mode, pts);
  EXPECT_TRUE(f.has_value()) << (f ? "" : f.error().Message());
  return f.value_or(CurveFitter{});
}

// The not-a-knot spline computed another way: the four coefficients of every segment as
// unknowns of one dense system (interpolation at both ends of each segment, equal first and
// second derivatives at the inner nodes, equal cubic coefficients on the first two and the
// last two segments), solved by Gaussian elimination with partial pivoting.
class DenseSpline {
 public:
  explicit DenseSpline(const std::vector<CurvePt>& pts) : pts_(pts) {
    const std::size_t segs = pts.size() - 1;
    const std::size_t n = 4 * segs;
    std::vector<std::vector<double>> a(n, std::vector<double>(n + 1, 0));
    std::size_t row = 0;
    // Unknown index of coefficient p (0 cubic, 1 square, 2 linear, 3 constant) of segment i.
    const auto at = [](std::size_t i, int p) { return 4 * i + static_cast<std::size_t>(p); };
    for (std::size_t i = 0; i < segs; ++i) {
      const double h = pts[i + 1].X - pts[i].X;
      a[row][at(i, 3)] = 1;
      a[row++][n] = pts[i].Y;
      a[row][at(i, 0)] = h * h * h;
      a[row][at(i, 1)] = h * h;
      a[row][at(i, 2)] = h;
      a[row][at(i, 3)] = 1;
      a[row++][n] = pts[i + 1].Y;
      if (i + 1 < segs) {
        a[row][at(i, 0)] = 3 * h * h;
        a[row][at(i, 1)] = 2 * h;
        a[row][at(i, 2)] = 1;
        a[row++][at(i + 1, 2)] = -1;
        a[row][at(i, 0)] = 6 * h;
        a[row][at(i, 1)] = 2;
        a[row++][at(i + 1, 1)] = -2;
      }
    }
    a[row][at(0, 0)] = 1;
    a[row++][at(1, 0)] = -1;
    a[row][at(segs - 2, 0)] = 1;
    a[row++][at(segs - 1, 0)] = -1;
    EXPECT_EQ(row, n);

    for (std::size_t col = 0; col < n; ++col) {
      std::size_t best = col;
      for (std::size_t r = col + 1; r < n; ++r) {
        if (std::abs(a[r][col]) > std::abs(a[best][col])) {
          best = r;
        }
      }
      std::swap(a[col], a[best]);
      for (std::size_t r = 0; r < n; ++r) {
        if (r == col) continue;
        const double f = a[r][col] / a[col][col];
        for (std::size_t c = col; c <= n; ++c) {
          a[r][c] -= f * a[col][c];
        }
      }
    }
    coef_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      coef_[i] = a[i][n] / a[i][i];
    }
  }

  // The value at x, outside the nodes from the first or last segment's polynomial.
  double At(double x) const {
    std::size_t i = 0;
    while (i + 2 < pts_.size() && x > pts_[i + 1].X) {
      ++i;
    }
    const double t = x - pts_[i].X;
    const double* c = &coef_[4 * i];
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
  }

 private:
  std::vector<CurvePt> pts_;
  std::vector<double> coef_;
};

// The parabola through three points (Lagrange form).
double parabola(const std::vector<CurvePt>& p, double x) {
  double sum = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    double term = p[i].Y;
    for (std::size_t j = 0; j < 3; ++j) {
      if (j != i) term *= (x - p[j].X) / (p[i].X - p[j].X);
    }
    sum += term;
  }
  return sum;
}

std::vector<double> xsOf(const std::vector<CurvePt>& p) {
  std::vector<double> v;
  for (const CurvePt& pt : p) v.push_back(pt.X);
  return v;
}
std::vector<double> ysOf(const std::vector<CurvePt>& p) {
  std::vector<double> v;
  for (const CurvePt& pt : p) v.push_back(pt.Y);
  return v;
}

// Ascending sample points over [from, to] and a little beyond it on both sides.
std::vector<double> samples(double from, double to) {
  std::vector<double> xs;
  const double span = to - from;
  for (int i = -4; i <= 44; ++i) {
    xs.push_back(from + span * i / 40.0 + 0.013 * span);
  }
  return xs;
}

TEST(CurveFitter, LinearAndSplineValues) {
  const CurveFitter linear = mustFit(CurveFitMode::Linear, kThree);
  const CurveFitter spline = mustFit(CurveFitMode::Spline, kThree);
  struct Case {
    const CurveFitter* f;
    double x;
    float want;
  };
  const Case cases[] = {
      {&linear, 6, 25}, {&linear, 12, 50},    {&linear, 40, 100},  {&linear, -1, 0},
      {&linear, 0, 0},  {&linear, 35.4, 100}, {&linear, 23.7, 75}, {&spline, 12, 50},
      {&spline, 0, 0},  {&spline, 35.4, 100}, {&spline, 40, 100},  {&spline, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.f->Evaluate(c.x), c.want) << String(c.f->FitMode()) << " at " << c.x;
  }
  EXPECT_EQ(linear.MinX, 0);
  EXPECT_EQ(linear.MaxX, 35.4);
  EXPECT_EQ(linear.MinY, 0);
  EXPECT_EQ(linear.MaxY, 100);
}

// The bounds are the first and the last point, not the extremes of Y; outside them the
// value is held at those points' Y.
TEST(CurveFitter, HeldAtEndPointsNotExtremes) {
  const std::vector<CurvePt> pts = {{1, 5}, {2, 9}, {3, -4}, {4, 2}};
  for (CurveFitMode mode : {CurveFitMode::Linear, CurveFitMode::Spline}) {
    const CurveFitter f = mustFit(mode, pts);
    EXPECT_EQ(f.MinY, 5);
    EXPECT_EQ(f.MaxY, 2);
    EXPECT_EQ(f.Evaluate(0.999), 5) << String(mode);
    EXPECT_EQ(f.Evaluate(-1e300), 5) << String(mode);
    EXPECT_EQ(f.Evaluate(4.001), 2) << String(mode);
    EXPECT_EQ(f.Evaluate(std::numeric_limits<double>::infinity()), 2) << String(mode);
  }
}

TEST(CurveFitter, SplineOverThreePointsIsTheParabola) {
  const CurveFitter f = mustFit(CurveFitMode::Spline, kThree);
  for (double x : {0.0, 3.0, 6.0, 12.0, 20.0, 30.0, 35.4}) {
    EXPECT_NEAR(f.Evaluate(x), parabola(kThree, x), 1e-4) << x;
  }
  const CubicSpline sp = newCubicSpline(xsOf(kThree), ysOf(kThree));
  EXPECT_EQ(sp.NodeCount(), 2u);
  // Beyond the nodes the raw spline goes on along the parabola.
  const std::vector<double> xs = {-5, 17, 50};
  const std::vector<double> got = sp.Evaluate(xs);
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 0; i < xs.size(); ++i) {
    EXPECT_NEAR(got[i], parabola(kThree, xs[i]), 1e-9) << xs[i];
  }
}

TEST(CurveFitter, SplineOverTwoPointsIsLinear) {
  const std::vector<CurvePt> pts = {{-2, 7}, {3.5, -4}};
  const CurveFitter spline = mustFit(CurveFitMode::Spline, pts);
  const CurveFitter linear = mustFit(CurveFitMode::Linear, pts);
  for (double x : {-3.0, -2.0, -1.1, 0.0, 1.7, 3.5, 4.0}) {
    EXPECT_FLOAT_EQ(spline.Evaluate(x), linear.Evaluate(x)) << x;
  }
}

// Four or more points: the not-a-knot spline, checked against the dense solution inside the
// range (through the fitter) and beyond it (the raw spline's end segments).
TEST(CurveFitter, SplineMatchesDenseSolution) {
  for (const auto* pts : {&kFour, &kUneven, &kAQI}) {
    const DenseSpline want(*pts);
    const CubicSpline sp = newCubicSpline(xsOf(*pts), ysOf(*pts));
    ASSERT_EQ(sp.NodeCount(), pts->size());
    const std::vector<double> xs = samples(pts->front().X, pts->back().X);
    const std::vector<double> got = sp.Evaluate(xs);
    ASSERT_EQ(got.size(), xs.size());
    const CurveFitter f = mustFit(CurveFitMode::Spline, *pts);
    for (std::size_t i = 0; i < xs.size(); ++i) {
      const double w = want.At(xs[i]);
      EXPECT_NEAR(got[i], w, 1e-9 * (1 + std::abs(w))) << pts->size() << " points, x=" << xs[i];
      if (xs[i] >= f.MinX && xs[i] <= f.MaxX) {
        EXPECT_NEAR(f.Evaluate(xs[i]), w, 1e-5 * (1 + std::abs(w))) << "x=" << xs[i];
      }
    }
    for (const CurvePt& p : *pts) {
      EXPECT_NEAR(f.Evaluate(p.X), p.Y, 1e-4) << "node " << p.X;
    }
  }
}

// Four points: the not-a-knot conditions leave the one cubic through them.
TEST(CurveFitter, SplineOverFourPointsIsOneCubic) {
  const CubicSpline sp = newCubicSpline(xsOf(kFour), ysOf(kFour));
  const auto lagrange = [](double x) {
    double sum = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      double term = kFour[i].Y;
      for (std::size_t j = 0; j < 4; ++j) {
        if (j != i) term *= (x - kFour[j].X) / (kFour[i].X - kFour[j].X);
      }
      sum += term;
    }
    return sum;
  };
  const std::vector<double> xs = {-1, 0.5, 2, 3.3, 6};
  const std::vector<double> got = sp.Evaluate(xs);
  ASSERT_EQ(got.size(), xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    EXPECT_NEAR(got[i], lagrange(xs[i]), 1e-9) << xs[i];
  }
}

// The AQI points have strongly varying spacing: the spline is allowed to overshoot between
// them (nothing clamps it inside the range).
TEST(CurveFitter, SplineMayOvershoot) {
  const CurveFitter f = mustFit(CurveFitMode::Spline, kAQI);
  const CurveFitter lin = mustFit(CurveFitMode::Linear, kAQI);
  bool differs = false;
  float prev = f.Evaluate(0);
  for (double x = 0.5; x <= 500.4; x += 0.5) {
    const float v = f.Evaluate(x);
    EXPECT_LT(std::abs(v - prev), 5.0f) << "jump at " << x;  // no break between nodes
    prev = v;
    differs = differs || std::abs(v - lin.Evaluate(x)) > 1;
  }
  EXPECT_TRUE(differs);
}

// Several value components are laid out node by node and evaluated x by x; each one is
// the spline of that component alone.
TEST(CurveFitter, SplineComponents) {
  std::vector<double> y2;
  for (std::size_t i = 0; i < kUneven.size(); ++i) {
    y2.push_back(kUneven[i].Y);
    y2.push_back(kAQI[i].Y);
  }
  const std::vector<double> x = xsOf(kUneven);
  const CubicSpline both = newCubicSpline(x, y2);
  std::vector<double> aqiY = ysOf(kAQI);
  aqiY.resize(kUneven.size());
  const CubicSpline first = newCubicSpline(x, ysOf(kUneven));
  const CubicSpline second = newCubicSpline(x, aqiY);
  const std::vector<double> xs = {-4, -2, 0, 3, 9, 12};
  const std::vector<double> got = both.Evaluate(xs);
  const std::vector<double> a = first.Evaluate(xs);
  const std::vector<double> b = second.Evaluate(xs);
  ASSERT_EQ(got.size(), 2 * xs.size());
  for (std::size_t i = 0; i < xs.size(); ++i) {
    EXPECT_DOUBLE_EQ(got[2 * i], a[i]) << xs[i];
    EXPECT_DOUBLE_EQ(got[2 * i + 1], b[i]) << xs[i];
  }
}

TEST(CurveFitter, DegenerateSplines) {
  const std::vector<double> xs = {0, 1};
  EXPECT_TRUE(CubicSpline{}.Evaluate(xs).empty());
  const std::vector<double> one = {3};
  EXPECT_TRUE(newCubicSpline(one, one).Evaluate(xs).empty());
  const std::vector<double> x3 = {0, 1, 2};
  const std::vector<double> y2 = {0, 1};
  EXPECT_TRUE(newCubicSpline(x3, y2).Evaluate(xs).empty());  // fewer values than nodes
}

TEST(CurveFitter, Errors) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string ascending = "CurveFitter: Point X values must be strictly ascending order. ";
  struct Case {
    std::vector<CurvePt> pts;
    std::string want;
  };
  const Case cases[] = {
      {{}, "CurveFitter: Must have at least 2 points"},
      {{{1, 1}}, "CurveFitter: Must have at least 2 points"},
      {{{0, 0}, {5, 1}, {5, 2}}, ascending + "Fails at index 2"},
      {{{0, 0}, {5, 1}, {7, 2}, {6, 3}}, ascending + "Fails at index 3"},
      {{{1, 0}, {0, 1}}, ascending + "Fails at index 1"},
      {{{nan, 0}, {1, 1}}, ascending + "Fails at index 1"},
      {{{0, 0}, {nan, 1}, {2, 2}}, ascending + "Fails at index 1"},
  };
  for (const Case& c : cases) {
    for (CurveFitMode mode : {CurveFitMode::Linear, CurveFitMode::Spline}) {
      const auto f = NewCurveFitter(mode, c.pts);
      ASSERT_FALSE(f.has_value());
      EXPECT_EQ(f.error().Message(), c.want);
    }
  }
  // What a caller that ignores the error goes on with.
  const CurveFitter empty;
  for (double x : {-1.0, 0.0, 3.0}) {
    EXPECT_EQ(empty.Evaluate(x), 0) << x;
  }
}

TEST(CurveFitter, ModeTexts) {
  const std::pair<std::string, CurveFitMode> cases[] = {
      {"linear", CurveFitMode::Linear},  {"Linear", CurveFitMode::Linear},
      {"LINEAR", CurveFitMode::Linear},  {"spline", CurveFitMode::Spline},
      {"", CurveFitMode::Spline},        {"cubic", CurveFitMode::Spline},
      {" linear", CurveFitMode::Spline}, {"linears", CurveFitMode::Spline},
  };
  for (const auto& [text, want] : cases) {
    EXPECT_EQ(ModeFromString(text), want) << '"' << text << '"';
  }
  EXPECT_EQ(String(CurveFitMode::Linear), "Linear");
  EXPECT_EQ(String(CurveFitMode::Spline), "Spline");
  EXPECT_EQ(String(static_cast<CurveFitMode>(7)), "Spline");
}

}  // namespace
}  // namespace curveFitter
