/*
 * Fits a curve through points with strictly ascending X, either piecewise linear or a not-a-knot
 * cubic spline, and evaluates it with clamping to the end points. NewCurveFitter validates the
 * points and records the end values. It then either keeps the points for linear interpolation or
 * builds a CubicSpline through newCubicSpline. That builder solves a tridiagonal system for the
 * node slopes of each component and stores four polynomial coefficients per segment and component.
 */
#include "internal/curveFitter/curveFitter.hpp"

#include <string>

#include "vorrel/helpers/strings.hpp"

namespace curveFitter {

std::string_view String(CurveFitMode m) {
  // Any mode other than Linear is reported as "Spline".
  return m == CurveFitMode::Linear ? "Linear" : "Spline";
}

CurveFitMode ModeFromString(std::string_view text) {
  // The match ignores case, and any text other than "LINEAR" selects Spline.
  return helpers::EqualFold(text, "LINEAR") ? CurveFitMode::Linear : CurveFitMode::Spline;
}

namespace {

// Solves the tridiagonal system (sub[i] at column i-1, diag[i], super[i] at column i+1) by
// Crout factorisation without pivoting, then forward and back substitution. sub[0] and
// super[n-1] are not used.
std::vector<double> computeTridiagonal(const std::vector<double>& sub,
                                       const std::vector<double>& diag,
                                       const std::vector<double>& super,
                                       const std::vector<double>& rhs) {
  const std::size_t n = diag.size();
  std::vector<double> l(n);  // the pivots of L
  std::vector<double> u(n);  // the super-diagonal of the unit upper U
  std::vector<double> z(n);  // L z = rhs
  l[0] = diag[0];
  z[0] = rhs[0] / l[0];
  // Each step eliminates sub[i] with the previous row's pivot, so l[i] is the pivot left after
  // elimination.
  for (std::size_t i = 1; i < n; ++i) {
    u[i - 1] = super[i - 1] / l[i - 1];
    l[i] = diag[i] - sub[i] * u[i - 1];
    z[i] = (rhs[i] - sub[i] * z[i - 1]) / l[i];
  }
  std::vector<double> s(n);
  s[n - 1] = z[n - 1];
  // The post-decrement test runs i from n-2 down to 0 without wrapping the unsigned index.
  for (std::size_t i = n - 1; i-- > 0;) {
    s[i] = z[i] - u[i] * s[i + 1];
  }
  return s;
}

}  // namespace

CubicSpline newCubicSpline(std::span<const double> x, std::span<const double> y) {
  CubicSpline sp;
  const std::size_t n = x.size();
  // Too few nodes or values gives an empty spline whose components() is 0.
  if (n < 2 || y.size() < n) {
    return sp;
  }
  // y holds k interleaved components per node at y[i*k + c], and any surplus is ignored; for
  // example n=3 with y.size()=7 gives k=2 and y[6] unused.
  const std::size_t k = y.size() / n;
  const auto yAt = [&](std::size_t i, std::size_t c) { return y[i * k + c]; };

  std::vector<double> h(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    h[i] = x[i + 1] - x[i];
  }
  // m[i*k + c]: the slope of interval i for component c.
  std::vector<double> m((n - 1) * k);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    for (std::size_t c = 0; c < k; ++c) {
      m[i * k + c] = (yAt(i + 1, c) - yAt(i, c)) / h[i];
    }
  }

  // With two points there is a single straight segment, so only the linear and constant
  // coefficients are set.
  if (n == 2) {
    sp.nodes_ = {x[0], x[1]};
    for (std::size_t c = 0; c < k; ++c) {
      sp.weights_.insert(sp.weights_.end(), {0, 0, m[c], yAt(0, c)});
    }
    return sp;
  }
  if (n == 3) {
    // The parabola through the three points, as one segment over [x0, x2].
    sp.nodes_ = {x[0], x[2]};
    for (std::size_t c = 0; c < k; ++c) {
      const double c2 = (m[k + c] - m[c]) / (x[2] - x[0]);
      // With linear term m0 - c2*h0, the value at t=h0 is y0 + c2*h0^2 + (m0 - c2*h0)*h0 = y0 +
      // m0*h0 = y1, so the parabola meets the middle point.
      sp.weights_.insert(sp.weights_.end(), {0, c2, m[c] - c2 * h[0], yAt(0, c)});
    }
    return sp;
  }

  // Not-a-knot: the third derivative is continuous at the second and the second-to-last
  // node. The unknowns are the first derivatives s at the nodes.
  const double d0 = x[2] - x[0];
  const double dn = x[n - 1] - x[n - 3];
  std::vector<double> diag(n), super(n), sub(n);
  // The first and last rows encode the not-a-knot end conditions, and the middle rows require
  // continuous second derivatives.
  diag[0] = h[1];
  super[0] = d0;
  for (std::size_t i = 1; i + 1 < n; ++i) {
    sub[i] = h[i];
    diag[i] = 2 * (h[i - 1] + h[i]);
    super[i] = h[i - 1];
  }
  sub[n - 1] = dn;
  diag[n - 1] = h[n - 3];

  sp.nodes_.assign(x.begin(), x.end());
  // Coefficients sit at weights_[4*(i*k + c) + p], cubic first.
  sp.weights_.resize(4 * (n - 1) * k);
  std::vector<double> rhs(n);
  for (std::size_t c = 0; c < k; ++c) {
    const auto slope = [&](std::size_t i) { return m[i * k + c]; };
    rhs[0] = ((h[0] + 2 * d0) * h[1] * slope(0) + h[0] * h[0] * slope(1)) / d0;
    for (std::size_t i = 1; i + 1 < n; ++i) {
      rhs[i] = 3 * (h[i] * slope(i - 1) + h[i - 1] * slope(i));
    }
    rhs[n - 1] =
        (h[n - 2] * h[n - 2] * slope(n - 3) + (2 * dn + h[n - 2]) * h[n - 3] * slope(n - 2)) / dn;
    const std::vector<double> s = computeTridiagonal(sub, diag, super, rhs);
    for (std::size_t i = 0; i + 1 < n; ++i) {
      // These coefficients make the cubic reach y[i+1] with slope s[i+1]: at t=h the value is
      // a*h^2 + s[i]*h + y[i] = slope(i)*h + y[i].
      const double a = (slope(i) - s[i]) / h[i];
      const double b = (s[i + 1] - slope(i)) / h[i];
      double* w = &sp.weights_[4 * (i * k + c)];
      w[0] = (b - a) / h[i];
      w[1] = 2 * a - b;
      w[2] = s[i];
      w[3] = yAt(i, c);
    }
  }
  return sp;
}

std::size_t CubicSpline::components() const {
  if (nodes_.size() < 2) {
    return 0;
  }
  return weights_.size() / (4 * (nodes_.size() - 1));
}

std::vector<double> CubicSpline::Evaluate(std::span<const double> xs) const {
  const std::size_t k = components();
  std::vector<double> out;
  if (k == 0) {
    return out;
  }
  out.reserve(xs.size() * k);
  // j carries over between queries, so ascending xs are walked in one pass; a smaller later x
  // stays in the later segment and is extrapolated by its cubic.
  std::size_t j = 0;
  for (const double x : xs) {
    j = segmentFrom(j, x);
    for (std::size_t c = 0; c < k; ++c) {
      out.push_back(segmentValue(j, c, k, x));
    }
  }
  return out;
}

double CubicSpline::valueAt(double x, std::size_t component) const {
  return segmentValue(segmentFrom(0, x), component, components(), x);
}

std::size_t CubicSpline::segmentFrom(std::size_t j, double x) const {
  // Walking stops at the last segment, so x beyond the final node extrapolates it. This needs at
  // least two nodes.
  while (j < nodes_.size() - 2 && nodes_[j + 1] < x) {
    ++j;
  }
  return j;
}

double CubicSpline::segmentValue(std::size_t j, std::size_t c, std::size_t k, double x) const {
  const double t = x - nodes_[j];
  const double* w = &weights_[4 * (j * k + c)];
  // This is Horner's form of w0*t^3 + w1*t^2 + w2*t + w3.
  return ((w[0] * t + w[1]) * t + w[2]) * t + w[3];
}

helpers::Result<CurveFitter> NewCurveFitter(CurveFitMode mode, std::span<const CurvePt> points) {
  if (points.size() < 2) {
    return helpers::Fail(helpers::Error::New("CurveFitter: Must have at least 2 points"));
  }
  std::vector<double> xs(points.size());
  std::vector<double> ys(points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    xs[i] = points[i].X;
    ys[i] = points[i].Y;
    // Written as "not greater" so that a NaN fails too.
    if (i > 0 && !(xs[i] > xs[i - 1])) {
      return helpers::Fail(helpers::Errorf(
          "CurveFitter: Point X values must be strictly ascending order. Fails at index {}", i));
    }
  }
  CurveFitter f;
  // Because X ascends, the first and last points bound the curve. Their Y values are narrowed to
  // float.
  f.MinX = points.front().X;
  f.MinY = static_cast<float>(points.front().Y);
  f.MaxX = points.back().X;
  f.MaxY = static_cast<float>(points.back().Y);
  f.fitMode_ = mode;
  if (mode == CurveFitMode::Linear) {
    f.points_.assign(points.begin(), points.end());
  } else {
    // ys has one value per point, so the spline has a single component.
    f.spline_ = newCubicSpline(xs, ys);
  }
  return f;
}

float CurveFitter::Evaluate(double x) const {
  // Outside [MinX, MaxX] the result is clamped to the end Y values.
  if (x < MinX) {
    return MinY;
  }
  if (x > MaxX) {
    return MaxY;
  }
  return fitMode_ == CurveFitMode::Linear ? evalLinear(x) : evalSpline(x);
}

float CurveFitter::evalLinear(double x) const {
  if (points_.empty()) {
    return 0;
  }
  // Evaluate only passes x >= MinX, so the first point never returns and these zero seeds are
  // never used. For (0,0),(2,4) and x=1 the result is 0 + 1*2 = 2.
  double prevX = 0;
  double prevY = 0;
  for (const CurvePt& p : points_) {
    if (p.X > x) {
      const double slope = (p.Y - prevY) / (p.X - prevX);
      return static_cast<float>(prevY - prevX * slope + x * slope);
    }
    prevX = p.X;
    prevY = p.Y;
  }
  // Only x equal to the last X reaches here, and it gives the last Y.
  return static_cast<float>(points_.back().Y);
}

float CurveFitter::evalSpline(double x) const {
  if (spline_.components() == 0) {
    return 0;
  }
  return static_cast<float>(spline_.valueAt(x, 0));
}

}  // namespace curveFitter
