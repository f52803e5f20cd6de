/*
 * Turns a ChartData into one SVG document, returned as text. render_chart first finds the value
 * range over every usable field of every point. It widens that range to whole multiples of a 1-2-5
 * tick step and builds a Scale that maps entry numbers and values to pixels. It then appends, in
 * order, the header, legend, grid and axes, the paths from line_path and band_path, the
 * beyond-level circles and the next entry's levels, so later elements paint over earlier ones. The
 * title, names, labels and mark titles go through escape, so the output stays well-formed XML
 * whatever bytes they hold.
 */
#include "chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "PavikII.h"
#include "numbers.h"

namespace pavik {

namespace {

// Canvas size and the margins around the plot area, which spans x 84 to 900 and y 64 to 488.
constexpr double kWidth = 1100, kHeight = 560;
constexpr double kLeft = 84, kRight = 200, kTop = 64, kBottom = 72;

// Rejects infinities, NaN and NO_VALUE; such values are left out of the range and break the lines
// and bands.
bool usable(float v) { return std::isfinite(v) && v != NO_VALUE; }

// The length of the UTF-8 sequence at s[i] that encodes a character XML
// allows, or 0 for bytes that do not (invalid or overlong sequences,
// surrogates, code points past U+10FFFF, U+FFFE and U+FFFF).
size_t xml_char_length(const std::string& s, size_t i) {
  // Reads past the end as 0, which is never a continuation byte, so a sequence cut short by the
  // end of the string is rejected.
  const auto b = [&](size_t j) {
    return j < s.size() ? static_cast<unsigned char>(s[j]) : 0u;
  };
  const unsigned c = b(i);
  size_t n;
  unsigned cp;
  if (c < 0x80) return 1;
  // 0xC0 and 0xC1 can only start overlong two-byte forms, and 0xF5 and above only code points past
  // U+10FFFF, so they fall to the else, as do lone continuation bytes 0x80 to 0xBF.
  if (c >= 0xC2 && c <= 0xDF)
    n = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF)
    n = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4)
    n = 4, cp = c & 0x07;
  else
    return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  // The smallest code point each length may carry, indexed by n: E0 80 80 decodes to 0, under
  // 0x800, and is refused as overlong; ED A0 80 decodes to the surrogate 0xD800 and is refused
  // too.
  const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ||
      cp == 0xFFFE || cp == 0xFFFF)
    return 0;
  return n;
}

// Text for XML: markup characters escaped, control characters dropped
// (XML 1.0 allows none but tab, line feed and carriage return), and bytes
// that are not well-formed UTF-8 replaced by U+FFFD, so that any symbol or
// column name gives a well-formed document.
std::string escape(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size();) {
    const char c = s[i];
    const size_t n = xml_char_length(s, i);
    // Each bad byte becomes one U+FFFD and the scan moves on by a single byte, so E2 82 followed
    // by a letter gives two U+FFFD and then the letter.
    if (n == 0) {
      r += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // Valid multi-byte characters are copied as they stand; only single bytes can need escaping.
    if (n > 1) {
      r.append(s, i, n);
      i += n;
      continue;
    }
    ++i;
    switch (c) {
      case '&': r += "&amp;"; break;
      case '<': r += "&lt;"; break;
      case '>': r += "&gt;"; break;
      case '"': r += "&quot;"; break;
      case '\'': r += "&apos;"; break;
      default:
        // Of the bytes below 0x20 only tab is kept; line feed and carriage return are dropped
        // along with the rest.
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') r += c;
    }
  }
  return r;
}

// Coordinates with two decimals, e.g. 276 written as 276.00.
std::string num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

// A step of 1, 2 or 5 times a power of ten giving about `ticks` intervals.
double nice_step(double range, int ticks) {
  // Example: range 12 over 6 ticks gives raw 2, power 1, step 2; range 37 gives raw 6.17 and step
  // 10; range 2 gives raw 0.33, power 0.1 and step 0.5. render_chart keeps the range above zero,
  // since log10 of 0 gives no usable power.
  const double raw = range / ticks;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0})
    if (raw <= m * power) return m * power;
  return 10.0 * power;
}

std::string tick_label(double v, double step) {
  char buf[32];
  // Enough fixed decimals to tell ticks apart, so step 0.5 gives one decimal and step 20 none;
  // values within half a step of zero print as 0, so no -0.0 appears. Steps under 1e-4 or
  // magnitudes of 1e9 and more use %.3g instead.
  const double mag = std::max(std::fabs(v), step);
  if (step >= 1e-4 && mag < 1e9) {
    const int decimals =
        std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 6);
    std::snprintf(buf, sizeof buf, "%.*f", decimals,
                  std::fabs(v) < step / 2 ? 0.0 : v);
  } else {
    std::snprintf(buf, sizeof buf, "%.3g", v);
  }
  return buf;
}

// Maps entry positions across the plot width and values down its height, with y1 at the top since
// SVG y grows downward; with y0 0 and y1 10, the value 5 lands at 64 + 424 * 0.5 = 276.
struct Scale {
  double x0, x1, y0, y1;  // data ranges
  double x(double i) const {
    return kLeft + (kWidth - kLeft - kRight) * (i - x0) / (x1 - x0);
  }
  double y(double v) const {
    return kTop + (kHeight - kTop - kBottom) * (y1 - v) / (y1 - y0);
  }
};

// Path data through the usable points (entry + shift, field), broken where
// a value is missing.
std::string line_path(const Scale& s, const std::vector<ChartPoint>& points,
                      float ChartPoint::*field, double shift) {
  std::string d;
  // pen tells whether the previous point was drawn: a gap ends the subpath, and the next usable
  // point starts a new one with M instead of joining with L. With no usable point the result is
  // empty.
  bool pen = false;
  for (const ChartPoint& p : points) {
    const float v = p.*field;
    if (!usable(v)) {
      pen = false;
      continue;
    }
    d += pen ? " L" : " M";
    d += num(s.x(static_cast<double>(p.entry) + shift)) + "," + num(s.y(v));
    pen = true;
  }
  return d;
}

// The band between the two levels, one closed shape per unbroken run.
std::string band_path(const Scale& s, const std::vector<ChartPoint>& points) {
  std::string d;
  size_t i = 0;
  const size_t n = points.size();
  const auto both = [&](size_t j) {
    return usable(points[j].upper) && usable(points[j].lower);
  };
  const auto x = [&](size_t j) {
    return num(s.x(static_cast<double>(points[j].entry) + 1));
  };
  // Each pass skips entries missing either level, then takes the unbroken run that follows; a run
  // of one point encloses no area and is skipped. The outline runs left to right along upper and
  // back right to left along lower, at entry + 1 like the level lines.
  while (i < n) {
    while (i < n && !both(i)) ++i;
    const size_t start = i;
    while (i < n && both(i)) ++i;
    if (i - start < 2) continue;
    for (size_t j = start; j < i; ++j)
      d += (j == start ? " M" : " L") + x(j) + "," + num(s.y(points[j].upper));
    for (size_t j = i; j-- > start;)
      d += " L" + x(j) + "," + num(s.y(points[j].lower));
    d += " Z";
  }
  return d;
}

}  // namespace

std::string render_chart(const ChartData& c) {
  const size_t n = c.count;
  // The range covers every usable value, level and classic band, so nothing drawn falls outside
  // the plot.
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const ChartPoint& p : c.points)
    for (const float e :
         {p.value, p.upper, p.lower, p.band_upper, p.band_lower})
      if (usable(e)) lo = std::min(lo, double{e}), hi = std::max(hi, double{e});
  // No usable value at all: fall back to 0 to 1.
  if (!(lo <= hi)) lo = 0, hi = 1;
  // A flat or nearly flat range is widened by 1% of its magnitude, at least 1e-6: all values 100
  // give 99 to 101, which nice_step turns into steps of 0.5.
  if (hi - lo < std::fabs(hi) * 1e-6 + 1e-30) {
    const double pad = std::max(std::fabs(hi) * 0.01, 1e-6);
    lo -= pad, hi += pad;
  }
  const double step = nice_step(hi - lo, 6);
  // Snapping outward to step multiples puts grid lines on the plot's edges: 3.2 to 8.7 with step 1
  // becomes 3 to 9.
  lo = std::floor(lo / step) * step;
  hi = std::ceil(hi / step) * step;
  // x spans 0 to n, so a level drawn at entry n - 1 + 1 lands on the right edge; max keeps the
  // divisor nonzero for an empty series.
  const Scale s{0.0, static_cast<double>(std::max<size_t>(n, 1)), lo, hi};

  std::string o;
  o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(kWidth) +
       "\" height=\"" + num(kHeight) + "\" viewBox=\"0 0 " + num(kWidth) + " " +
       num(kHeight) + "\">\n";
  o += "<title>" + escape(c.title) + "</title>\n";
  o += R"(<style>
  text { font-family: 'DejaVu Sans', Arial, sans-serif; font-size: 12px; fill: #333; }
  .title { font-size: 16px; font-weight: bold; fill: #111; }
  .axis { stroke: #444; stroke-width: 1; }
  .grid { stroke: #e4e4e4; stroke-width: 1; }
  .band { fill: #7aa7d6; fill-opacity: 0.15; stroke: none; }
  .classic { fill: none; stroke: #6d6d6d; stroke-width: 0.8; stroke-opacity: 0.75; stroke-dasharray: 3 2; }
  .price { fill: none; stroke: #1b1b1b; stroke-width: 1.4; }
  .upper { fill: none; stroke: #c62828; stroke-width: 1.1; }
  .lower { fill: none; stroke: #2e7d32; stroke-width: 1.1; }
  .beyond-upper { fill: #c62828; stroke: white; stroke-width: 0.8; }
  .beyond-lower { fill: #2e7d32; stroke: white; stroke-width: 0.8; }
  .next-upper { fill: #c62828; font-weight: bold; }
  .next-lower { fill: #2e7d32; font-weight: bold; }
</style>
<rect width="100%" height="100%" fill="white"/>
)";
  o += "<text class=\"title\" x=\"" + num(kLeft) + "\" y=\"26\">" +
       escape(c.title) + "</text>\n";

  // Legend.
  const double ly = 46;
  double lx = kLeft;
  // Each legend item takes 170 pixels across; text goes in unescaped, so callers pass fixed
  // wording or an already escaped name.
  auto legend_line = [&](const char* cls, const char* text) {
    o += "<line class=\"" + std::string(cls) + "\" x1=\"" + num(lx) +
         "\" y1=\"" + num(ly - 4) + "\" x2=\"" + num(lx + 22) + "\" y2=\"" +
         num(ly - 4) + "\"/>";
    o += "<text x=\"" + num(lx + 28) + "\" y=\"" + num(ly) + "\">" + text +
         "</text>\n";
    lx += 170;
  };
  legend_line("price", escape(c.value_name).c_str());
  legend_line("upper", "upper touch level");
  legend_line("lower", "lower touch level");
  legend_line("classic", "classic bands");
  o += "<circle class=\"beyond-upper\" cx=\"" + num(lx + 5) + "\" cy=\"" +
       num(ly - 4) + "\" r=\"4\"/>";
  o += "<circle class=\"beyond-lower\" cx=\"" + num(lx + 15) + "\" cy=\"" +
       num(ly - 4) + "\" r=\"4\"/>";
  o += "<text x=\"" + num(lx + 26) + "\" y=\"" + num(ly) +
       "\">closed beyond a level</text>\n";

  // Grid and y axis.
  const double plot_right = kWidth - kRight;
  const double plot_bottom = kHeight - kBottom;
  o += "<g class=\"y-axis\">\n";
  // The half-step slack keeps the top line when repeated addition lands just above hi: 99 to 101
  // by 0.5 draws five lines.
  for (double v = lo; v <= hi + step / 2; v += step) {
    const double y = s.y(v);
    o += "<line class=\"grid\" x1=\"" + num(kLeft) + "\" y1=\"" + num(y) +
         "\" x2=\"" + num(plot_right) + "\" y2=\"" + num(y) + "\"/>";
    o += "<text x=\"" + num(kLeft - 8) + "\" y=\"" + num(y + 4) +
         "\" text-anchor=\"end\">" + tick_label(v, step) + "</text>\n";
  }
  o += "<text x=\"18\" y=\"" + num((kTop + plot_bottom) / 2) +
       "\" text-anchor=\"middle\" transform=\"rotate(-90 18 " +
       num((kTop + plot_bottom) / 2) + ")\">" + escape(c.value_name) +
       "</text>\n</g>\n";

  // X axis: about eight labelled positions.
  o += "<g class=\"x-axis\">\n";
  o += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" y1=\"" +
       num(plot_bottom) + "\" x2=\"" + num(plot_right) + "\" y2=\"" +
       num(plot_bottom) + "\"/>\n";
  o += "<line class=\"axis\" x1=\"" + num(kLeft) + "\" y1=\"" + num(kTop) +
       "\" x2=\"" + num(kLeft) + "\" y2=\"" + num(plot_bottom) + "\"/>\n";
  const size_t every = c.label_every;
  // A tick every label_every entries, k counting ticks; every has to be at least 1 for i to
  // advance, and a non-empty labels holds the text for tick k, not for entry i.
  for (size_t i = 0, k = 0; i < n; i += every, ++k) {
    const double x = s.x(static_cast<double>(i));
    const std::string label =
        c.labels.empty() ? std::to_string(i) : c.labels[k];
    o += "<line class=\"axis\" x1=\"" + num(x) + "\" y1=\"" + num(plot_bottom) +
         "\" x2=\"" + num(x) + "\" y2=\"" + num(plot_bottom + 5) + "\"/>";
    o += "<text x=\"" + num(x) + "\" y=\"" + num(plot_bottom + 20) +
         "\" text-anchor=\"middle\">" + escape(label) + "</text>\n";
  }
  o += "<text x=\"" + num((kLeft + plot_right) / 2) + "\" y=\"" +
       num(kHeight - 18) + "\" text-anchor=\"middle\">" +
       escape(c.label_name.empty() ? "entry" : c.label_name) +
       "</text>\n</g>\n";

  // The classic bands, at the entry whose window they close, behind the
  // touch levels; then the touch band, levels, price.
  o += "<g class=\"classic-bands\">\n";
  // Classic bands use shift 0, at the entry that closes their window, while the levels use shift
  // 1; the order of these paths sets their stacking.
  o += "<path class=\"classic\" d=\"" +
       line_path(s, c.points, &ChartPoint::band_upper, 0) + "\"/>\n";
  o += "<path class=\"classic\" d=\"" +
       line_path(s, c.points, &ChartPoint::band_lower, 0) + "\"/>\n";
  o += "</g>\n";
  o += "<path class=\"band\" d=\"" + band_path(s, c.points) + "\"/>\n";
  o += "<path class=\"upper\" d=\"" +
       line_path(s, c.points, &ChartPoint::upper, 1) + "\"/>\n";
  o += "<path class=\"lower\" d=\"" +
       line_path(s, c.points, &ChartPoint::lower, 1) + "\"/>\n";
  o += "<path class=\"price\" d=\"" +
       line_path(s, c.points, &ChartPoint::value, 0) + "\"/>\n";

  // Entries that closed beyond the level set for them.
  o += "<g class=\"beyond\">\n";
  // Each mark sits at its entry's own x, with its value in a hover title.
  for (const ChartMark& m : c.marks) {
    o += "<circle class=\"" +
         std::string(m.above ? "beyond-upper" : "beyond-lower") + "\" cx=\"" +
         num(s.x(static_cast<double>(m.entry))) + "\" cy=\"" +
         num(s.y(m.value)) + "\" r=\"3.5\"><title>" + escape(m.title) + ": " +
         format_float(m.value) + "</title></circle>\n";
  }
  o += "</g>\n";

  // The next entry's levels, at the right edge.
  if (n > 0) {
    // x equals plot_right, where the last point's levels, drawn one entry on, end.
    const double x = s.x(static_cast<double>(n));
    const float up = c.points.back().upper, down = c.points.back().lower;
    // A missing level's text is parked 12 pixels inside the top or bottom of the plot.
    double up_y = usable(up) ? s.y(up) : kTop + 12;
    double down_y = usable(down) ? s.y(down) : plot_bottom - 12;
    // Labels closer than 30 pixels, or in the wrong order, are spread 15 pixels each side of their
    // midpoint: 200 and 210 become 190 and 220.
    if (down_y - up_y < 30) {  // keep the two labels apart
      const double mid = (up_y + down_y) / 2;
      up_y = mid - 15, down_y = mid + 15;
    }
    o += "<g class=\"next\">\n";
    // The tick is drawn only for a usable level, but the text always, reading none when the level
    // is missing.
    auto mark = [&](float level, double text_y, const char* cls,
                    const char* name) {
      if (usable(level)) {
        const double y = s.y(level);
        o += "<line class=\"" +
             std::string(cls == std::string("next-upper") ? "upper" : "lower") +
             "\" x1=\"" + num(x - 6) + "\" y1=\"" + num(y) + "\" x2=\"" +
             num(x + 6) + "\" y2=\"" + num(y) + "\"/>";
      }
      o += "<text class=\"" + std::string(cls) + "\" x=\"" + num(x + 10) +
           "\" y=\"" + num(text_y + 4) + "\">" + name + " " +
           (usable(level) ? format_float(level) : std::string("none")) +
           "</text>\n";
    };
    mark(up, up_y, "next-upper", "next upper");
    mark(down, down_y, "next-lower", "next lower");
    o += "</g>\n";
  }
  o += "</svg>\n";
  return o;
}

}  // namespace pavik
