/*
 * Pins the exact text that a 3D plot and its elements produce for gnuplot, blanks and line ends
 * included. An element writes two parts, a header with its style and a data block closed by a line
 * "e", and the plot joins the headers into one splot command before it appends the data blocks in
 * the same order. The helpers header(), data() and text() write each part into a string, so no
 * gnuplot process is needed here.
 */
#include "Orvel/misc/gnuplot/GnuplotSplot.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementColorPoints.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementLines.h"
#include "Orvel/misc/gnuplot/GnuplotSplotElementPoints.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

using namespace Orvel;

namespace {

std::string header(const GnuplotSplotElement& e) {
    std::stringstream ss;
    e.addHeaderTo(ss);
    return ss.str();
}

std::string data(const GnuplotSplotElement& e) {
    std::stringstream ss;
    e.addDataTo(ss);
    return ss.str();
}

std::string text(const GnuplotDrawable& d) {
    std::stringstream ss;
    d.addTo(ss);
    return ss.str();
}

} // namespace

TEST(GnuplotSplot, EmptyPlot) {
    EXPECT_EQ(text(GnuplotSplot()), "splot \n\n\n");
}

TEST(GnuplotSplot, EveryHeaderAndDataBlockInListOrder) {
    GnuplotSplotElementLines lines;
    lines.addSegment({0, 0, 0}, {100, 0, 0});
    GnuplotSplotElementPoints points;
    points.add({1, 2, 3});
    GnuplotSplot splot;
    splot.add(&lines);
    splot.add(&points);

    // Gnuplot matches each '-' in the command with the next inline data block, so headers and
    // blocks must keep the same order. A segment ends with two blank lines, which keep it from
    // being joined to whatever follows, and the list of headers keeps its comma after the last
    // element.
    EXPECT_EQ(text(splot), "splot '-' with lines   lw 1 lc rgb '#000000' title '', "
                           "'-' with points   pt 7 ps 0.2 lc rgb '#000000' title '', \n"
                           "0 0 0\n100 0 0\n\n\ne\n"
                           "1 2 3\ne\n"
                           "\n\n");
}

TEST(GnuplotSplot, ElementsAreReadWhenThePlotIsWritten) {
    GnuplotSplotElementPoints points;
    GnuplotSplot splot;
    // The plot is handed the element's address and reads it at writing time, so the element must
    // outlive the plot's last use. Points added or cleared after this call therefore show up in
    // the output.
    splot.add(&points);
    points.add({5, 6, 7});
    EXPECT_EQ(text(splot), "splot '-' with points   pt 7 ps 0.2 lc rgb '#000000' title '', \n5 6 7\ne\n\n\n");
    points.clear();
    EXPECT_EQ(text(splot), "splot '-' with points   pt 7 ps 0.2 lc rgb '#000000' title '', \ne\n\n\n");
}

TEST(GnuplotSplotElementLines, StylesGoVerbatimIntoTheHeader) {
    GnuplotSplotElementLines lines;
    lines.setLineWidth(2);
    lines.setColorHex("#009900");
    lines.setCustomAttr("dashtype 3");
    lines.setTitle("ground truth");
    EXPECT_EQ(lines.getCustomAttr(), "dashtype 3");
    // The custom attribute stands between fixed blanks, which is why a header without one has
    // three blanks in that place.
    EXPECT_EQ(header(lines), "'-' with lines dashtype 3  lw 2 lc rgb '#009900' title 'ground truth'");
}

TEST(GnuplotSplotElementLines, PolylineAndSegmentsInTheData) {
    GnuplotSplotElementLines lines;
    EXPECT_EQ(data(lines), "e\n");
    lines.add({0, 0, 0});
    lines.add({10, 0, 0});
    lines.add({10, 10, 0});
    lines.addSegment({1, 2, 3}, {4, 5, 6});
    // The empty point writes one blank line, which breaks the polyline. With the two that already
    // follow the segment, three blank lines stand before 7 8 9.
    lines.add(GnuplotPoint3::getEmpty());
    lines.add({7, 8, 9});
    EXPECT_EQ(data(lines), "0 0 0\n10 0 0\n10 10 0\n1 2 3\n4 5 6\n\n\n\n7 8 9\ne\n");
    lines.clear();
    EXPECT_EQ(data(lines), "e\n");
}

TEST(GnuplotSplotElementPoints, HeaderWithDefaultsAndWithStyles) {
    GnuplotSplotElementPoints points;
    EXPECT_EQ(header(points), "'-' with points   pt 7 ps 0.2 lc rgb '#000000' title ''");
    points.setPointSize(0.3f);
    points.setPointType(5);
    points.setColorHex("#0000ff");
    points.setCustomAttr("nohidden3d");
    points.setTitle("particles");
    EXPECT_EQ(header(points), "'-' with points nohidden3d  pt 5 ps 0.3 lc rgb '#0000ff' title 'particles'");
}

TEST(GnuplotSplotElementColorPoints, PaletteValuePerPointAndNoColour) {
    GnuplotSplotElementColorPoints points;
    // The colour comes from the palette, so this header has no lc entry, and each data line
    // carries the palette value as a fourth column.
    EXPECT_EQ(header(points), "'-' with points palette   pt 7 ps 0.2 title ''");
    EXPECT_EQ(data(points), "e\n");
    points.setPointSize(0.5f);
    points.setPointType(3);
    points.setTitle("nodes");
    points.add({20, 40, 380}, 0.25f);
    points.add({0, 0, 0}, 1);
    EXPECT_EQ(header(points), "'-' with points palette   pt 3 ps 0.5 title 'nodes'");
    EXPECT_EQ(data(points), "20 40 380 0.25\n0 0 0 1\ne\n");
    points.clear();
    EXPECT_EQ(data(points), "e\n");
}

// The default format keeps six significant digits and switches to an exponent for large and small
// values: 1234.5678 becomes 1234.57, and 0.00001 becomes 1e-05. Coordinates finer than that are
// rounded in the plot.
TEST(GnuplotSplotElementRaw, NumbersUseTheStreamsDefaultFormat) {
    struct Case {
        float value;
        const char* written;
    };
    const Case cases[] = {
        {1300, "1300"},          {0.3f, "0.3"},
        {1.0f / 3, "0.333333"},  {-12.5f, "-12.5"},
        {1234.5678f, "1234.57"}, {1234567.9f, "1.23457e+06"},
        {0.00001f, "1e-05"},     {0, "0"},
    };
    for (const Case& c : cases) {
        GnuplotSplotElementPoints points;
        points.add({c.value, 1, 2});
        EXPECT_EQ(data(points), std::string(c.written) + " 1 2\ne\n") << c.value;
    }
}

TEST(GnuplotPoint3, EmptyPointAndArithmetic) {
    EXPECT_TRUE(GnuplotPoint3::getEmpty().isEmpty());
    EXPECT_FALSE(GnuplotPoint3(0, 0, 0).isEmpty());
    // The factor applies to the second point alone: x is 1 + 10 * 0.5 = 6.
    const GnuplotPoint3 p = GnuplotPoint3(1, 2, 3) + GnuplotPoint3(10, 20, 30) * 0.5f;
    EXPECT_FLOAT_EQ(p.x, 6);
    EXPECT_FLOAT_EQ(p.y, 12);
    EXPECT_FLOAT_EQ(p.z, 18);
}
