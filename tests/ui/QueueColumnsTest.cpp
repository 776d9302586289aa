// The queue's column rules: the columns giving way in turn, a dragged column's width and the host's
// sizes as lines of the layout file.
#include "ui/QueueColumns.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// The columns against a case's fixed widths, weights and scroll width.
template <typename Case>
void expectQueueColumns(const tavorn::ui::QueueColumns& columns, const Case& c) {
    for (std::size_t i = 0; i < columns.fixedWidths.size(); ++i) {
        EXPECT_NEAR(columns.fixedWidths[i], c.fixed[i], 0.01f) << c.what << ", column " << i;
    }
    EXPECT_NEAR(columns.singerWeight, c.singerWeight, 0.001f) << c.what;
    EXPECT_NEAR(columns.songWeight, c.songWeight, 0.001f) << c.what;
    EXPECT_NEAR(columns.cellPaddingX, c.cellPadding, 0.001f) << c.what;
    EXPECT_NEAR(columns.scrollWidth, c.scrollWidth, 0.01f) << c.what;
}

// The queue's columns from what their controls need (here: fixed columns 10, 59, 56, 28, 60, 28, 241 in
// all), their headers' longest words (Fade Next's 40, 253 in all) and what Singer and Song need to be
// read (107 and 134): the default widths with room; then Song, the fixed columns' excess over their
// headers, the cell padding and, where that is enough, the excess over their controls give way in turn;
// else the table scrolls sideways. Singer takes its wish (200) from Song's room, then from the fixed
// columns' excess over their headers and from the padding, never from the controls.
TEST(QueueColumns, QueueColumnsGiveWayInTurnAndScrollLast) {
    tavorn::ui::QueueColumnNeeds needs;
    needs.controls = {10, 59, 56, 28, 60, 28};
    needs.headers = {10, 59, 56, 40, 60, 28};
    needs.singer = 107;
    needs.singerWish = 107;
    needs.song = 134;
    needs.narrowCellPaddingX = 3;
    struct Case {
        const char* what;
        float width;
        tavorn::ui::QueueHostSizes host;
        tavorn::ui::QueueFixedWidths fixed;
        float singerWeight, songWeight, cellPadding, scrollWidth;
        float wish = 107;
    };
    auto fixedAt = [](std::size_t column, float width) {
        tavorn::ui::QueueHostSizes host;
        host.fixedWidths[column] = width;
        return host;
    };
    auto share = [](float singerShare) {
        tavorn::ui::QueueHostSizes host;
        host.singerShare = singerShare;
        return host;
    };
    const tavorn::ui::QueueFixedWidths parts{34, 82, 88, 92, 88, 38};
    // The fixed columns with `given` of their 169 pixels above their headers given back.
    auto narrowed = [&](float given) {
        tavorn::ui::QueueFixedWidths widths = parts;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] -= (parts[i] - needs.headers[i]) * given / 169.0f;
        }
        return widths;
    };
    // The same where column `kept` gives nothing: the others give `given` of what they have above theirs.
    auto narrowedBut = [&](std::size_t kept, float given) {
        tavorn::ui::QueueFixedWidths widths = parts;
        const float room = 169.0f - (parts[kept] - needs.headers[kept]);
        for (std::size_t i = 0; i < widths.size(); ++i) {
            widths[i] -= i == kept ? 0.0f : (parts[i] - needs.headers[i]) * given / room;
        }
        return widths;
    };
    const float dragged = 187.0f / 321.0f; // Singer dragged to 187 where Song had no room to give
    const Case cases[] = {
        {"room: the default widths and weights", 1000, {}, parts, 0.19f, 0.33f, 8, 0},
        {"Singer short at its weight: Song gives it its need", 819, {}, parts, 107.0f / 260, 153.0f / 260, 8, 0},
        {"the fixed columns give back part of their excess", 700, {}, narrowed(100), 107.0f / 241, 134.0f / 241, 8, 0},
        {"then the cell padding narrows", 600, {}, needs.headers, 107.0f / 241, 134.0f / 241, 8 - 31.0f / 16, 0},
        {"then the headers shorten", 540, {}, {10, 59, 56, 29, 60, 28}, 107.0f / 241, 134.0f / 241, 3, 0},
        {"too narrow for all that: sideways, the headers whole",
         500,
         {},
         needs.headers,
         107.0f / 241,
         134.0f / 241,
         3,
         551},
        {"no width at all", 0, {}, needs.headers, 107.0f / 241, 134.0f / 241, 3, 551},
        {"a wider Pitch the host dragged", 1000, fixedAt(1, 120), {34, 120, 88, 92, 88, 38}, 0.19f, 0.33f, 8, 0},
        {"a dragged column gives nothing back",
         500,
         fixedAt(0, 40),
         {40, 59, 56, 40, 60, 28},
         107.0f / 241,
         134.0f / 241,
         3,
         581},
        {"Singer's share", 1000, share(0.5f), parts, 0.5f, 0.5f, 8, 0},
        {"a share that leaves Song its need only wider than the rest: Singer keeps its width there", 1000, share(0.7f),
         parts, 0.7f, 0.3f, 8, 1000 + 134 / 0.3f - 441},
        {"Singer dragged wider where Song had no room: sideways, the others as the width leaves them", 600,
         share(dragged), needs.headers, dragged, 1 - dragged, 8 - 31.0f / 16, 680},
        {"the same share with room", 1000, share(dragged), parts, dragged, 1 - dragged, 8, 0},
        {"Singer's wish from Song's room", 1000, {}, parts, 200.0f / 441, 241.0f / 441, 8, 0, 200},
        {"the rest of the wish from the fixed columns", 819, {}, narrowed(74), 200.0f / 334, 134.0f / 334, 8, 0, 200},
        {"then from what they have above their headers and the padding", 700, {}, needs.headers, 200.0f / 334,
         134.0f / 334, 6.5f, 0, 200},
        {"as far as the padding narrows", 600, {}, needs.headers, 156.0f / 290, 134.0f / 290, 3, 0, 200},
        {"no wish from the controls", 540, {}, {10, 59, 56, 29, 60, 28}, 107.0f / 241, 134.0f / 241, 3, 0, 200},
        {"no wish from a column the host sized", 819, fixedAt(1, 82), narrowedBut(1, 74), 200.0f / 334,
         134.0f / 334, 8, 0, 200},
        {"no wish over the host's share", 1000, share(0.19f / 0.52f), parts, 0.19f / 0.52f, 0.33f / 0.52f, 8, 0, 200},
    };
    for (const Case& c : cases) {
        needs.singerWish = c.wish;
        expectQueueColumns(tavorn::ui::queueColumns(c.width, needs, c.host), c);
    }
}

// A dragged column's width: never below its minimum, never taking the column beyond the border below
// its own; where the two cannot both have theirs, nothing changes.
TEST(QueueColumns, QueueDragsLeaveBothColumnsTheirMinimum) {
    struct Case {
        const char* what;
        float before, after, pair, minimum, neighbourMinimum, width;
    };
    const Case cases[] = {
        {"no neighbour moved: wider", 34, 60, 0, 10, 0, 60},
        {"no neighbour moved: not below its minimum", 34, 5, 0, 10, 0, 10},
        {"far right: the neighbour keeps its minimum", 82, 400, 170, 59, 56, 114},
        {"within both minimums", 82, 100, 170, 59, 56, 100},
        {"far left: its own minimum", 82, 2, 170, 59, 56, 59},
        {"no room for both", 60, 70, 100, 59, 56, 60},
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(tavorn::ui::queueDraggedWidth(c.before, c.after, c.pair, c.minimum, c.neighbourMinimum),
                        c.width)
            << c.what;
    }
}

// The host's sizes as lines of the layout file, read back the same; a line that is not one, or holds a
// value out of range, changes nothing.
TEST(QueueColumns, QueueHostSizesLines) {
    tavorn::ui::QueueHostSizes sizes;
    sizes.fixedWidths[1] = 120.5f;
    sizes.fixedWidths[4] = 20.0f;
    sizes.singerShare = 0.25f;
    const std::string text = tavorn::ui::queueHostSizesText(sizes);
    EXPECT_EQ(text, "Column 3 Width=120.5\nColumn 6 Width=20\nSingerShare=0.25\n");
    tavorn::ui::QueueHostSizes read;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        EXPECT_TRUE(tavorn::ui::readQueueHostSizesLine(std::string_view(text).substr(start, end - start), read));
    }
    EXPECT_EQ(read, sizes);
    EXPECT_EQ(tavorn::ui::queueHostSizesText({}), "");

    for (const char* line :
         {"Column 1 Width=80", "Column 8 Width=80", "Column 3 Width=0.5", "Column 3 Width=1e9", "Column 3 Width=nan",
          "Column 3 Width=80px", "Column x Width=80", "Column 3 Weight=0.2", "SingerShare=0", "SingerShare=1",
          "SingerShare=-0.5", "SingerShare=", "", "Width=80", "column 3 Width=80", "SingerShare=0,5"}) {
        tavorn::ui::QueueHostSizes unchanged = sizes;
        EXPECT_FALSE(tavorn::ui::readQueueHostSizesLine(line, unchanged)) << '"' << line << '"';
        EXPECT_EQ(unchanged, sizes) << '"' << line << '"';
    }
}

} // namespace
