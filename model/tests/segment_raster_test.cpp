#include "model/sketch/segment_raster.h"

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace kv::sketch2d {
namespace {

/// A picture and the cells drawn into it.
struct Drawing {
  int w, h;
  std::vector<float> xyz;
  std::vector<long long> offsets{0};
  std::vector<long long> ids;
  std::vector<std::uint32_t> picture;

  Drawing(int width, int height) : w(width), h(height), picture(static_cast<std::size_t>(width * height), 0) {}
  long long point(double x, double y) {
    xyz.insert(xyz.end(), {static_cast<float>(x), static_cast<float>(y), 0.0f});
    return static_cast<long long>(xyz.size() / 3 - 1);
  }
  void cell(std::initializer_list<long long> points) {
    ids.insert(ids.end(), points);
    offsets.push_back(static_cast<long long>(ids.size()));
  }
  void segment(double ax, double ay, double bx, double by) {
    const long long a = point(ax, ay);
    cell({a, point(bx, by)});
  }
  CellRun run() const { return {xyz.data(), xyz.size() / 3, offsets.data(), ids.data(), offsets.size() - 1}; }
  std::set<std::pair<int, int>> draw(const RasterFrame& f, double width = 1) {
    const CellRun r = run();
    DrawLines({&r, 1}, f, width, 7, picture.data());
    return lit();
  }
  std::set<std::pair<int, int>> draw(double width = 1) { return draw({w, h, 0, 0, 1, 1}, width); }
  std::set<std::pair<int, int>> lit() const {
    std::set<std::pair<int, int>> out;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i)
        if (picture[static_cast<std::size_t>(j * w + i)] != 0) out.insert({i, j});
    return out;
  }
};

using Pixels = std::set<std::pair<int, int>>;

TEST(SegmentRaster, ASegmentLightsThePixelsWhoseDiamondsItLeaves) {
  struct Case {
    const char* what;
    double ax, ay, bx, by;
    Pixels expected;
  };
  const Case cases[] = {
      {"flat: the columns whose middles it crosses", 1.2, 2.7, 5.2, 2.7, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
      {"ending inside a diamond: that pixel is left", 1.2, 2.6, 5.7, 2.6, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}},
      {"the same drawn the other way: its start's pixel in, its end's out", 5.7, 2.6, 1.2, 2.6, {{2, 2}, {3, 2}, {4, 2}, {5, 2}}},
      {"a start on a middle is in, an end on one out", 1.5, 0.2, 3.5, 0.2, {{1, 0}, {2, 0}}},
      {"starting inside a diamond past its middle: that pixel", 2.7, 1.5, 3.4, 1.6, {{2, 1}}},
      {"between two diamonds: nothing", 2.9, 1.1, 3.1, 1.05, {}},
      {"steep: the rows whose middles it crosses", 4.9, 1.0, 4.9, 4.0, {{4, 1}, {4, 2}, {4, 3}}},
      {"at 45 degrees one pixel a column", 0.0, 0.0, 4.0, 4.0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"a slope: the row the line crosses at each middle", 0.0, 0.0, 6.0, 2.0, {{0, 0}, {1, 0}, {2, 0}, {3, 1}, {4, 1}, {5, 1}}},
      {"partly outside: only the pixels inside", -3.0, 1.5, 2.0, 1.5, {{0, 1}, {1, 1}}},
      {"wholly outside: nothing", -9.0, -9.0, -2.0, -4.0, {}},
  };
  for (const Case& c : cases) {
    Drawing d(8, 6);
    d.segment(c.ax, c.ay, c.bx, c.by);
    EXPECT_EQ(d.draw(), c.expected) << c.what;
  }
}

TEST(SegmentRaster, TheFramePlacesThePlaneAndRowsMayRunDownwards) {
  // 0.25 units a pixel from (10, 20); then the same with rows counted from the top.
  Drawing d(8, 8);
  d.segment(10.0, 20.3, 11.0, 20.3);
  EXPECT_EQ(d.draw({8, 8, 10, 20, 4, 4}), (Pixels{{0, 1}, {1, 1}, {2, 1}, {3, 1}}));
  Drawing down(8, 8);
  down.segment(10.0, 20.3, 11.0, 20.3);
  EXPECT_EQ(down.draw({8, 8, 10, 22, 4, -4}), (Pixels{{0, 6}, {1, 6}, {2, 6}, {3, 6}}));
}

TEST(SegmentRaster, BadPointsAndHugeSegmentsAreSafe) {
  Drawing d(16, 4);
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  d.segment(nan, 1, 5, 1);
  d.segment(0, 1, inf, 1);
  // Cells naming points the run does not hold.
  d.cell({0, 99});
  d.cell({-1, 1});
  EXPECT_TRUE(d.draw().empty());
  // Far longer than the picture (a view zoomed far in): only its columns are walked.
  Drawing far(16, 4);
  far.segment(-1e30, 2.5, 1e30, 2.5);
  EXPECT_EQ(far.draw().size(), 16u);
  // Of no size at all: nothing.
  Drawing none(0, 0);
  none.segment(0, 0, 5, 5);
  EXPECT_TRUE(none.draw().empty());
}

TEST(SegmentRaster, AClosedChainInManyRunsDrawsAConnectedRingWithNoGap) {
  // A circle of radius 700 px in 20000 segments of 0.22 px, most of which light nothing: the
  // chain still lights one pixel in each column (or row) it crosses, in two runs of a few
  // chunks each as in one polyline.
  constexpr int n = 20000;
  constexpr double r = 700;
  Drawing ring(1600, 1600);
  for (int k = 0; k < n; ++k) ring.point(800 + r * std::cos(2 * std::numbers::pi * k / n), 800 + r * std::sin(2 * std::numbers::pi * k / n));
  for (long long k = 0; k < n; ++k) ring.cell({k, (k + 1) % n});
  CellRun halves[2] = {ring.run(), ring.run()};
  halves[0].cells = n / 2;
  halves[1].offsets += n / 2;
  halves[1].cells = n / 2;
  DrawLines(halves, {1600, 1600, 0, 0, 1, 1}, 1, 7, ring.picture.data());
  const Pixels lit = ring.lit();
  Drawing line(1600, 1600);
  line.xyz = ring.xyz;
  for (long long k = 0; k <= n; ++k) line.ids.push_back(k % n);
  line.offsets.push_back(n + 1);
  EXPECT_EQ(line.draw(), lit);
  // About 4 sqrt(2) r pixels, each touching two others.
  EXPECT_NEAR(static_cast<double>(lit.size()), 4 * std::sqrt(2.0) * r, 0.01 * r);
  int lonely = 0;
  for (auto [i, j] : lit) {
    int next = 0;
    for (int di = -1; di <= 1; ++di)
      for (int dj = -1; dj <= 1; ++dj) next += (di != 0 || dj != 0) && lit.count({i + di, j + dj}) ? 1 : 0;
    lonely += next < 2 ? 1 : 0;
  }
  EXPECT_EQ(lonely, 0);
}

TEST(SegmentRaster, WideLinesAreBandsOfTheirWidthAndPointsSquaresOfTheirSize) {
  auto block = [](int i0, int i1, int j0, int j1) {
    Pixels out;
    for (int i = i0; i <= i1; ++i)
      for (int j = j0; j <= j1; ++j) out.insert({i, j});
    return out;
  };
  // 2 px wide: the middles within the band, those on its lower and right borders out.
  Drawing flat(12, 10);
  flat.segment(2, 5, 8, 5);
  EXPECT_EQ(flat.draw(2), block(2, 7, 4, 5));
  Drawing steep(12, 10);
  steep.segment(5, 1, 5, 7);
  EXPECT_EQ(steep.draw(2), block(4, 5, 1, 6));
  // A polyline's segments join: an L of two bands.
  Drawing ell(12, 10);
  ell.cell({ell.point(2, 2), ell.point(8, 2), ell.point(8, 8)});
  Pixels both = block(2, 7, 1, 2);
  both.merge(block(7, 8, 2, 7));
  EXPECT_EQ(ell.draw(2), both);
  // At 45 degrees in a square window the band is 2 px across its direction: some 2.8 pixels a
  // column.
  Drawing slant(40, 40);
  slant.segment(5, 5, 35, 35);
  EXPECT_NEAR(static_cast<double>(slant.draw(2).size()), 30 * 2 * std::sqrt(2.0), 6);
  // Points: squares of 7 about each, the borders' middles as for the bands.
  Drawing points(24, 24);
  points.cell({points.point(10.5, 10.5)});
  points.cell({points.point(3, 20), points.point(-10, -10)});
  const CellRun run = points.run();
  DrawPoints({&run, 1}, {24, 24, 0, 0, 1, 1}, 7, 7, points.picture.data());
  Pixels expected = block(7, 13, 7, 13);
  expected.merge(block(0, 5, 17, 23));
  EXPECT_EQ(points.lit(), expected);
}

TEST(SegmentRaster, DiscsTakeTheirShareOfLightAndOverlapsTakeMore) {
  // Squares of side 20 px: the disc inscribed, fading over its outer 1/64, at a quarter opacity.
  Drawing d(64, 64);
  auto square = [&](double x, double y, double r) {
    d.cell({d.point(x - r, y - r), d.point(x + r, y - r), d.point(x + r, y + r), d.point(x - r, y + r)});
  };
  square(20, 20, 10);
  square(40, 40, 10);
  square(40, 40, 10);
  // Not squares: three corners, and one of no size.
  d.cell({d.point(5, 5), d.point(9, 5), d.point(9, 9)});
  square(50, 10, 0);
  std::vector<float> cover(64 * 64, 0.0f);
  const CellRun run = d.run();
  AddDiscs({&run, 1}, {64, 64, 0, 0, 1, 1}, 0.25, 64, cover.data());
  CoverToPicture(cover.data(), cover.size(), d.picture.data());
  auto alpha = [&](int i, int j) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&d.picture[static_cast<std::size_t>(j * 64 + i)]);
    EXPECT_TRUE(bytes[3] == 0 || (bytes[0] == 255 && bytes[1] == 255 && bytes[2] == 255)) << i << " " << j;
    return static_cast<int>(bytes[3]);
  };
  EXPECT_EQ(alpha(20, 20), 64);   // a quarter
  EXPECT_EQ(alpha(40, 40), 112);  // 1 - 0.75^2 of two over one another
  EXPECT_EQ(alpha(20, 31), 0);    // beyond the radius
  EXPECT_EQ(alpha(7, 6), 0);
  EXPECT_EQ(alpha(50, 10), 0);
  int covered = 0;
  for (int j = 0; j < 64; ++j)
    for (int i = 0; i < 32; ++i) covered += alpha(i, j) > 0 ? 1 : 0;
  EXPECT_NEAR(covered, std::numbers::pi * 100, 20);
}

}  // namespace
}  // namespace kv::sketch2d
