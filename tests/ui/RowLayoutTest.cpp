// A row of items that gives way: the preferred widths, the shared narrowing, more lines.
#include "ui/RowLayout.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tavorn::ui::placeRow;
using tavorn::ui::RowItem;
using tavorn::ui::RowPlace;
using tavorn::ui::shareLine;

// Gaps are 8 throughout. 254 is exactly the least widths 80 + 50 + 50 + 50 plus three gaps. At 253
// the items go back to their preferred widths and fill lines in turn: 100 + 62 + 70 with two gaps
// make 248 on the first line, and the last 62 goes to the second. Items whose two widths are equal
// never narrow: three of them need 286, so at 285 the 78 wraps. A single narrowing item keeps its
// least 80 even on a 60 line.
TEST(RowLayout, ItemsKeepTheirWidthsNarrowAlikeThenTakeMoreLines) {
    struct Case {
        const char* name;
        float available;
        std::vector<RowItem> items;
        int lines;
        std::vector<float> x, width;
        std::vector<int> line;
    };
    const std::vector<RowItem> narrowing{{100, 80}, {62, 50}, {70, 50}, {62, 50}};
    const std::vector<RowItem> fixed{{96, 96}, {96, 96}, {78, 78}};
    const Case cases[] = {
        {"preferred widths where they fit", 400, narrowing, 1, {0, 108, 178, 256}, {100, 62, 70, 62}, {0, 0, 0, 0}},
        {"narrowed by the same share, whole pixels", 278, narrowing, 1, {0, 95, 157, 222}, {87, 54, 57, 54},
         {0, 0, 0, 0}},
        {"the least widths exactly", 254, narrowing, 1, {0, 88, 146, 204}, {80, 50, 50, 50}, {0, 0, 0, 0}},
        {"past the least widths: more lines", 253, narrowing, 2, {0, 108, 178, 0}, {100, 62, 70, 62}, {0, 0, 0, 1}},
        {"items that do not narrow: one line where they fit", 286, fixed, 1, {0, 104, 208}, {96, 96, 78}, {0, 0, 0}},
        {"the last goes to the next line", 285, fixed, 2, {0, 104, 0}, {96, 96, 78}, {0, 0, 1}},
        {"one a line, none wider than the line", 90, fixed, 3, {0, 0, 0}, {96, 96, 78}, {0, 1, 2}},
        {"a narrowing item is never narrower than its least", 60, {{100, 80}}, 1, {0}, {80}, {0}},
    };
    for (const Case& c : cases) {
        std::vector<RowPlace> places(c.items.size());
        EXPECT_EQ(placeRow(c.available, 8.0f, c.items.data(), c.items.size(), places.data()), c.lines) << c.name;
        std::vector<float> x, width;
        std::vector<int> line;
        for (const RowPlace& place : places) {
            x.push_back(place.x);
            width.push_back(place.width);
            line.push_back(place.line);
        }
        EXPECT_EQ(x, c.x) << c.name;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(line, c.line) << c.name;
    }
}

// The two least widths add to exactly 130 with no gap counted. At 129 shareLine fails and leaves
// the output untouched; at 130 it succeeds with the least widths.
TEST(RowLayout, ShareLineLeavesTheWidthsWhereEvenTheLeastDoNotFit) {
    const RowItem items[] = {{100, 80}, {62, 50}};
    float widths[] = {-1.0f, -1.0f};
    EXPECT_FALSE(shareLine(129.0f, items, 2, widths));
    EXPECT_EQ(widths[0], -1.0f);
    EXPECT_EQ(widths[1], -1.0f);
    EXPECT_TRUE(shareLine(130.0f, items, 2, widths));
    EXPECT_EQ(widths[0], 80.0f);
    EXPECT_EQ(widths[1], 50.0f);
}

} // namespace
