// The player panel's rules: the preview's rectangle, the sizes by mode and the transport's places.
#include "ui/PlayerPanelRules.h"

#include <gtest/gtest.h>

#include <array>
#include <iterator>
#include <vector>

namespace {

TEST(PlayerPanelRules, PreviewKeepsItsShapeWithinCapAndMinimum) {
    struct Case {
        const char* name;
        float width, height, cap, reserved, minimum;
        float w, h, indent;
    };
    const Case cases[] = {
        {"tall panel: width rule", 250, 2000, 200, 370, 72, 250, 180, 0},
        {"wide panel: height cap, centred", 600, 2000, 200, 370, 72, 277.7778f, 200, 161.1111f},
        {"short panel: minimum height", 400, 300, 200, 370, 72, 100, 72, 150},
        {"short compact panel", 400, 300, 190, 330, 96, 133.3333f, 96, 133.3333f},
        {"narrow panel counts as 150", 80, 2000, 200, 370, 72, 150, 108, 0},
        {"room between minimum and cap", 400, 520, 200, 370, 72, 208.3333f, 150, 95.8333f},
    };
    for (const Case& c : cases) {
        const auto rect = tavorn::ui::previewRect(c.width, c.height, c.cap, c.reserved, c.minimum);
        EXPECT_NEAR(rect.width, c.w, 0.01f) << c.name;
        EXPECT_NEAR(rect.height, c.h, 0.01f) << c.name;
        EXPECT_NEAR(rect.indentX, c.indent, 0.01f) << c.name;
    }
}

// Touch mode scales the 62-wide transport by the UI scale but not below 62, so at 0.86 it stays
// 62; compact touch uses a fixed 66. Compact layouts drop the queue line, and each of the four
// modes has its own mute height.
TEST(PlayerPanelRules, PlayerPanelLayoutByMode) {
    const auto normal = tavorn::ui::playerPanelLayout(false, false, 1.15f);
    const auto touch = tavorn::ui::playerPanelLayout(true, false, 1.15f);
    const auto compact = tavorn::ui::playerPanelLayout(false, true, 1.15f);
    const auto compactTouch = tavorn::ui::playerPanelLayout(true, true, 1.15f);
    EXPECT_EQ(normal.transportWidth, 62.0f);
    EXPECT_FLOAT_EQ(touch.transportWidth, 62.0f * 1.15f);
    EXPECT_EQ(tavorn::ui::playerPanelLayout(true, false, 0.86f).transportWidth, 62.0f);
    EXPECT_EQ(compactTouch.transportWidth, 66.0f);
    EXPECT_TRUE(normal.showQueueLine);
    EXPECT_TRUE(touch.showQueueLine);
    EXPECT_FALSE(compact.showQueueLine);
    EXPECT_FALSE(compactTouch.showQueueLine);
    EXPECT_EQ(compact.previewMinHeight, 96.0f);
    EXPECT_EQ(compactTouch.stripSliderHeight, 124.0f);
    EXPECT_EQ(compact.stripSliderHeight, 112.0f);
    const float mutes[] = {normal.stripMuteHeight, touch.stripMuteHeight, compact.stripMuteHeight,
                           compactTouch.stripMuteHeight};
    EXPECT_EQ(std::vector<float>(std::begin(mutes), std::end(mutes)), (std::vector<float>{24, 42, 26, 30}));
}

// Gaps are 8. At 400 the preferred widths fit, 318 in all. At 278 the items get 254 of their
// preferred 294, so each gives up 40/64 of what it has above its minimum and is floored: 100 − 20
// × 0.625 = 87.5 gives 87. Below the 254 that the minimums need, two rows follow. At 200 each half
// is (200 − 8) / 2 = 96. At 140 the first item's minimum of 80 does not fit a half of 66, so that
// row is shared by the same rule, while the second row keeps halves.
TEST(PlayerPanelRules, TransportPlacesKeepEveryLabelWhole) {
    struct Case {
        const char* name;
        float available;
        int rows;
        std::array<float, 4> x, width;
        std::array<int, 4> row;
    };
    const std::array<float, 4> preferred{100, 62, 70, 62};
    const std::array<float, 4> minimum{80, 50, 50, 50};
    const Case cases[] = {
        {"the usual widths", 400, 1, {0, 108, 178, 256}, {100, 62, 70, 62}, {0, 0, 0, 0}},
        {"narrowed alike", 278, 1, {0, 95, 157, 222}, {87, 54, 57, 54}, {0, 0, 0, 0}},
        {"two rows of halves", 200, 2, {0, 104, 0, 104}, {96, 96, 96, 96}, {0, 0, 1, 1}},
        {"two rows shared on their own", 140, 2, {0, 89, 0, 74}, {81, 50, 66, 66}, {0, 0, 1, 1}},
        {"one a row", 120, 4, {0, 0, 0, 0}, {100, 62, 70, 62}, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        const auto places = tavorn::ui::transportPlaces(c.available, 8.0f, preferred, minimum);
        EXPECT_EQ(places.rows, c.rows) << c.name;
        EXPECT_EQ(places.x, c.x) << c.name;
        EXPECT_EQ(places.width, c.width) << c.name;
        EXPECT_EQ(places.row, c.row) << c.name;
    }
}

// A row's need here is strips × 42 plus 16 for each gap between them: five strips need 274 with
// padding 8, or 226 with padding 2. Below 226, five strips split into rows as even as the count
// allows, three and two rather than four and one. A single strip has no gaps, so at 42 it keeps
// padding 8 and at 41 drops to 2.
TEST(PlayerPanelRules, MixerStripsNarrowTheirPaddingThenShareRowsEvenly) {
    struct Case {
        const char* name;
        float tableWidth;
        int count;
        int perRow;
        float cellPaddingX;
    };
    // Strips 42 wide, cells padded 8 on either side, or 2 where that keeps the strips apart.
    const Case cases[] = {
        {"one row with the usual padding", 274, 5, 5, 8},
        {"one row with the narrow padding", 273, 5, 5, 2},
        {"the narrow padding down to its least", 226, 5, 5, 2},
        {"four fit: two rows of three and two", 225, 5, 3, 2},
        {"a strip a row", 41, 3, 1, 2},
        {"a single strip narrower than its need", 41, 1, 1, 2},
        {"a single strip", 42, 1, 1, 8},
    };
    for (const Case& c : cases) {
        const auto rows = tavorn::ui::mixerRows(c.tableWidth, c.count, 42.0f, 8.0f, 2.0f);
        EXPECT_EQ(rows.perRow, c.perRow) << c.name;
        EXPECT_EQ(rows.cellPaddingX, c.cellPaddingX) << c.name;
    }
}

// Two gaps of 16 leave 268, so each third is 89.33. Needs of 97 fit the first two thirds through
// their 8 of reach, but a last need of 90 does not, so the weights become the needs. Needs
// totalling 275 leave 25, two gaps of 12.5, so the padding is 6.25. At 284 the gaps are 8 and the
// padding 4; at 285 the row no longer fits and the options stack.
TEST(PlayerPanelRules, AudienceOptionsTakeEqualThirdsThenTheirNeedsThenStack) {
    struct Case {
        const char* name;
        std::array<float, 3> needs;
        std::array<float, 3> weights;
        float cellPaddingX;
        bool stacked;
    };
    // A table 300 wide, cells padded 8, labels kept 8 from the next box: thirds of 89.33, of which the
    // first two may reach 8 into the padding on their right.
    const Case cases[] = {
        {"each in its third, the first two reaching into the padding", {97, 97, 89}, {1, 1, 1}, 8, false},
        {"the last wider than its third: by their needs", {80, 80, 90}, {80, 80, 90}, 8, false},
        {"by their needs with the padding narrowed", {100, 95, 80}, {100, 95, 80}, 6.25f, false},
        {"the three and two gaps exactly", {100, 100, 84}, {100, 100, 84}, 4, false},
        {"too wide for one row: one below the other", {100, 100, 85}, {1, 1, 1}, 8, true},
    };
    for (const Case& c : cases) {
        const auto columns = tavorn::ui::audienceOptionColumns(300.0f, 8.0f, 8.0f, c.needs);
        EXPECT_EQ(columns.stacked, c.stacked) << c.name;
        EXPECT_EQ(columns.weights, c.weights) << c.name;
        EXPECT_FLOAT_EQ(columns.cellPaddingX, c.cellPaddingX) << c.name;
    }
}

} // namespace
