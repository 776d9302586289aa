// Operator interface: the header band with the logo and the wordmark, and the interface settings window.

#include "ui/OperatorUi.h"

#include "display/PublicDisplay.h"
#include "ui/HeaderLayout.h"
#include "ui/LabelFit.h"
#include "ui/WindowRows.h"
#include "ui/text/Localization.h"
#include "ui/text/ShownText.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

namespace tavorn::ui {

namespace {

// The wordmark's three runs (the middle one in the accent colour) and the tagline under it.
constexpr const char* kWordmarkRuns[3] = {"TAVORN ", "CDG", " LIROVO"};
constexpr const char* kTagline = "KARAOKE SHOW CONTROL";

// The band's four gradient corners, in the order AddRectFilledMultiColor takes them: top-left,
// top-right, bottom-right, bottom-left.
constexpr ImU32 kBandTopLeft = IM_COL32(2, 10, 20, 255);
constexpr ImU32 kBandTopRight = IM_COL32(4, 18, 34, 255);
constexpr ImU32 kBandBottomRight = IM_COL32(2, 9, 17, 255);
constexpr ImU32 kBandBottomLeft = IM_COL32(1, 6, 12, 255);
constexpr ImU32 kBandOutline = IM_COL32(0, 156, 245, 220);
constexpr ImU32 kBandUnderline = IM_COL32(0, 176, 255, 190);
constexpr ImU32 kPlate = IM_COL32(3, 29, 58, 185);
constexpr ImU32 kPlateLineStrong = IM_COL32(0, 132, 255, 180);
constexpr ImU32 kPlateLineThin = IM_COL32(0, 83, 175, 155);
constexpr ImU32 kBrandWord = IM_COL32(35, 190, 255, 255);
constexpr ImU32 kWordmarkLight = IM_COL32(232, 239, 248, 255);
constexpr ImU32 kWordmarkAccent = IM_COL32(0, 174, 255, 255);
constexpr ImU32 kTaglineText = IM_COL32(168, 184, 207, 255);
constexpr ImU32 kTaglineRules = IM_COL32(0, 146, 235, 200);
constexpr ImU32 kLeftAccent = IM_COL32(0, 84, 186, 150);
constexpr ImU32 kRightAccent = IM_COL32(0, 104, 220, 170);

// The main viewport's work area: its width (1500 without a viewport) and its top.
struct WorkArea {
    float width = 1500.0f;
    float top = 0.0f;
};
WorkArea mainWorkArea() {
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // With no main viewport the defaults apply: a 1500-wide work area whose top is 0.
    return viewport != nullptr ? WorkArea{viewport->WorkSize.x, viewport->WorkPos.y} : WorkArea{};
}

} // namespace

// ===================================================================================================
// Header band
// ===================================================================================================

void OperatorUi::renderHeader(display::PublicDisplay& /*display*/) {
    // The width class and metrics follow the viewport's work width, while the band itself is drawn
    // as wide as the window's content region.
    const WorkArea work = mainWorkArea();
    const HeaderWidthClass widthClass = headerWidthClass(work.width);
    ImFont* font = ImGui::GetFont();
    const float fontSize = ImGui::GetFontSize();
    const HeaderMetrics m = headerMetrics(widthClass, touchMode, fontSize);

    const ImVec2 origin = ImGui::GetCursorScreenPos();
    const float x = origin.x;
    const float y = origin.y;
    // Clamped to at least 1, so a collapsed region still gets a band, and the Dummy at the end
    // reserves a positive width.
    const float w = std::max(1.0f, ImGui::GetContentRegionAvail().x);
    // The band height also takes how far the cursor sits below the work area's top.
    const float h = headerBandHeight(work.width, touchMode, y - work.top);
    // r is the bottom of the brand row. The plate, its slanted lines and the two corner accents
    // stop just short of it, not at the band's bottom.
    const float r = y + kHeaderBrandRowHeight;
    ImDrawList* draw = ImGui::GetWindowDrawList();

    // Painted in order: the gradient fill, the rounded outline over it (radius 8, 1.2 thick), then
    // an underline inset 2 pixels from each side and the bottom.
    draw->AddRectFilledMultiColor(ImVec2(x, y), ImVec2(x + w, y + h), kBandTopLeft, kBandTopRight, kBandBottomRight,
                                  kBandBottomLeft);
    draw->AddRect(ImVec2(x, y), ImVec2(x + w, y + h), kBandOutline, 8.0f, 0, 1.2f);
    draw->AddLine(ImVec2(x + 2.0f, y + h - 2.0f), ImVec2(x + w - 2.0f, y + h - 2.0f), kBandUnderline, 1.0f);

    const float p = m.plateWidth;
    const float s = m.plateSlant;
    // The plate's right edge slants: it is p wide at the top and p + s at the brand row's bottom,
    // inset 1 pixel from the band. The two lines after it follow that slant, one 2 pixels inside
    // the edge and a thinner one 14 pixels beyond it.
    draw->AddQuadFilled(ImVec2(x + 1.0f, y + 1.0f), ImVec2(x + p, y + 1.0f), ImVec2(x + p + s, r - 1.0f),
                        ImVec2(x + 1.0f, r - 1.0f), kPlate);
    draw->AddLine(ImVec2(x + p - 2.0f, y + 3.0f), ImVec2(x + p + s - 2.0f, r - 3.0f), kPlateLineStrong, 1.5f);
    draw->AddLine(ImVec2(x + p + 14.0f, y + 3.0f), ImVec2(x + p + s + 14.0f, r - 3.0f), kPlateLineThin, 1.0f);

    // The logo is drawn only with a texture and positive pixel sizes. Otherwise plain text at a
    // fixed offset takes its place.
    if (logoTexture != nullptr && logoWidth > 0 && logoHeight > 0) {
        const HeaderLogoSize logo = headerLogoSize(m, logoWidth, logoHeight);
        const ImVec2 topLeft(x + 14.0f, y + m.logoTop);
        // The UVs 0.12 to 0.88 leave out the top and bottom 12% of the image, so only the middle
        // 76% of its height is stretched over the logo rectangle.
        draw->AddImage(ImTextureRef(reinterpret_cast<ImTextureID>(logoTexture)), topLeft,
                       ImVec2(topLeft.x + logo.width, topLeft.y + logo.height), ImVec2(0.0f, 0.12f),
                       ImVec2(1.0f, 0.88f));
    } else {
        draw->AddText(ImVec2(x + 20.0f, y + 27.0f), kBrandWord, "TAVORN");
    }

    const HeaderWordmarkZone zone = headerWordmarkZone(widthClass, x, w);
    const float left = zone.left;
    const float right = zone.right;

    // measureRuns fills widths with each run's one-line width at a given size and returns their
    // sum. It is called twice: first at the metric size so headerWordmarkFit can pick a size for
    // the zone, then at the picked size so runWidths match what is drawn.
    const auto measureRuns = [&](float size, float(&widths)[3]) {
        float sum = 0.0f;
        for (int i = 0; i < 3; ++i) {
            widths[i] = font->CalcTextSizeA(size, FLT_MAX, 0.0f, kWordmarkRuns[i]).x;
            sum += widths[i];
        }
        return sum;
    };
    float runWidths[3];
    const float wordmarkSize = headerWordmarkFit(m.wordmarkSize, measureRuns(m.wordmarkSize, runWidths), zone);
    const float total = measureRuns(wordmarkSize, runWidths);
    float runX = headerCentredLeft(zone, total);
    // Each run starts where the previous one's measured width ends, so the three colours read as
    // one line. Run 1 takes the accent colour.
    for (int i = 0; i < 3; ++i) {
        draw->AddText(font, wordmarkSize, ImVec2(runX, y + 18.0f), i == 1 ? kWordmarkAccent : kWordmarkLight,
                      kWordmarkRuns[i]);
        runX += runWidths[i];
    }

    // The tagline size is 70% of the font size but never below 10. A 13-pixel font gives 10 (9.1
    // raised), and an 18-pixel font gives 12.6.
    const float taglineSize = std::max(10.0f, 0.7f * fontSize);
    const float taglineWidth = font->CalcTextSizeA(taglineSize, FLT_MAX, 0.0f, kTagline).x;
    // Where headerTaglineShown says the zone cannot hold the tagline, the tagline and both of its
    // rules are left out.
    if (headerTaglineShown(zone, taglineWidth)) {
        const float t = headerCentredLeft(zone, taglineWidth);
        draw->AddText(font, taglineSize, ImVec2(t, y + 49.0f), kTaglineText, kTagline);
        // The rules sit 0.58 of the tagline size below its top. Each is 50 long and starts 12 from
        // the text. The left rule starts no further left than left + 10, and the right rule ends
        // no further right than right - 10.
        const float ruleY = y + 49.0f + 0.58f * taglineSize;
        draw->AddLine(ImVec2(std::max(t - 62.0f, left + 10.0f), ruleY), ImVec2(t - 12.0f, ruleY), kTaglineRules, 1.0f);
        draw->AddLine(ImVec2(t + taglineWidth + 12.0f, ruleY),
                      ImVec2(std::min(t + taglineWidth + 62.0f, right - 10.0f), ruleY), kTaglineRules, 1.0f);
    }

    // The two accents cross the zone's edges and lean toward each other going down. The left one
    // runs from 16 outside the left edge to 20 inside it. The right one runs from 8 outside the
    // right edge to 28 inside it.
    draw->AddLine(ImVec2(left - 16.0f, y + 6.0f), ImVec2(left + 20.0f, r - 6.0f), kLeftAccent, 1.0f);
    draw->AddLine(ImVec2(right + 8.0f, y + 6.0f), ImVec2(right - 28.0f, r - 6.0f), kRightAccent, 1.0f);

    // Draw-list calls do not move the cursor. This Dummy reserves w by h, so the next widget
    // starts below the band.
    ImGui::Dummy(ImVec2(w, h));
}

// ===================================================================================================
// Interface settings window
// ===================================================================================================

void OperatorUi::renderUiSettings(display::PublicDisplay& display) {
    // Both the window's close box and Close Settings clear uiSettingsOpen, so the window stops
    // being drawn from the next frame.
    if (!uiSettingsOpen) {
        return;
    }
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // The size is 94% of the work width capped at 760, and 90% of the height capped at 620. A
    // 1280x720 area gives 760x620, and a 640x480 area gives 601.6x432.
    const ImVec2 size(std::min(0.94f * viewport->WorkSize.x, 760.0f), std::min(0.90f * viewport->WorkSize.y, 620.0f));
    const char* title = tr("Settings##TAVORNSettings");
    uiSettingsPlacement.placeNextCentred(title, size);
    // ImGui needs End after every Begin, whatever Begin returns, so End stays outside this block.
    if (ImGui::Begin(title, &uiSettingsOpen, ImGuiWindowFlags_NoSavedSettings)) {
        if (ImGui::BeginTabBar("TAVORNSettingsTabs")) {
            if (ImGui::BeginTabItem("INTERFACE")) {
                renderInterfaceSettingsTab();
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem(tr("AUDIO SETTINGS"))) {
                renderAudioSettingsTab();
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem(tr("GRAPHICS"))) {
                renderGraphicsSettingsTab(display);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
        ImGui::Separator();
        // In touch mode the width grows with operatorUiScale, never below 150, and the height is
        // 42. Otherwise the button is 150 by 36. buttonWidthFor then adjusts the width for the
        // label.
        const ImVec2 closeSize =
            touchMode ? ImVec2(std::max(150.0f, 150.0f * operatorUiScale()), 42.0f) : ImVec2(150.0f, 36.0f);
        const char* closeLabel = tr("Close Settings");
        if (ImGui::Button(closeLabel, ImVec2(buttonWidthFor(closeLabel, closeSize.x), closeSize.y))) {
            uiSettingsOpen = false;
        }
    }
    ImGui::End();
}

void OperatorUi::renderInterfaceSettingsTab() {
    sectionTitle(tr("OPERATOR INTERFACE"));
    ImGui::TextWrapped("%s",
                       tr("These options affect only the operator interface. Audio playback, CDG timing, "
                          "playlist data and Audience video remain unchanged."));
    ImGui::Spacing();

    // activeLanguage 1 shows French and 0 English, as the selectables below set them. Any other
    // value shows as English.
    const bool french = activeLanguage == 1;
    // Room is kept beside the combo for the "Language" text.
    fitNextLabelledField("", ImGui::GetStyle().ItemSpacing.x + ImGui::CalcTextSize(tr("Language")).x);
    // The combo's own label is hidden. The translated word is drawn after it on the same line,
    // which is why the field width was reduced by that text plus one item spacing.
    if (ImGui::BeginCombo("##Language", french ? "Français" : "English")) {
        if (ImGui::Selectable("English", !french)) {
            activeLanguage = 0;
        }
        if (ImGui::Selectable("Français", french)) {
            activeLanguage = 1;
        }
        ImGui::EndCombo();
    }
    ImGui::SameLine();
    ImGui::TextUnformatted(tr("Language"));
    ImGui::Spacing();

    // The checkbox writes touchMode directly. The style is reapplied and the status set only on
    // the frame the box changes.
    if (ImGui::Checkbox(tr("Touch Mode"), &touchMode)) {
        applyInteractionStyle();
        status = touchMode ? "Touch Mode enabled" : "Touch Mode disabled";
    }
    ImGui::TextWrapped("%s",
                       tr("Enlarges hit zones, buttons, scrollbars and grabs so the complete operator UI can "
                          "be driven by touch."));
    ImGui::Spacing();

    // The library panel also reads this flag, to choose the height kept below its table and
    // whether to show its hint.
    if (ImGui::Checkbox(tr("Collapsible Panels"), &collapsiblePanels)) {
        status = collapsiblePanels ? "Collapsible Panels enabled" : "Collapsible Panels disabled";
    }
    ImGui::TextWrapped("%s",
                       tr("Keeps Singer Queue in the center while Library folds into the left edge and Player / "
                          "Audience folds into the right edge. Hide either side for Playlist + Library or "
                          "Playlist + Media, or hide both side cards for a nearly full-width Singer Queue."));
    ImGui::Spacing();
    dimmedWrapped(tr("Recommended for a 19-inch touch screen: Touch Mode ON + Collapsible Panels ON."));
}

void OperatorUi::renderAudioSettingsTab() {
    sectionTitle(tr("AUDIO SETTINGS"));
    ImGui::TextWrapped("%s",
                       tr("Open the complete TAVORN audio configuration for output device, microphones, 3-band "
                          "mic EQ, vocal reverb, live mixer, 32-band EQ, auto level and limiter."));
    ImGui::Spacing();
    const ImVec2 normal(220.0f, 40.0f);
    // In touch mode the width scales with operatorUiScale, with 220 as its floor, and the height
    // comes from touchButtonHeight. Otherwise the button is 220 by 40.
    const ImVec2 size = touchMode
        ? ImVec2(std::max(normal.x, normal.x * operatorUiScale()), touchButtonHeight(true, normal.y))
        : normal;
    const char* openLabel = tr("Open Audio Settings...");
    // Opening the audio setup also closes this settings window.
    if (ImGui::Button(openLabel, ImVec2(buttonWidthFor(openLabel, size.x), size.y))) {
        openAudioSetup();
        uiSettingsOpen = false;
    }
}

void OperatorUi::renderGraphicsSettingsTab(display::PublicDisplay& display) {
    sectionTitle(tr("AUDIENCE DISPLAY"));
    // The names and the chosen index are read again each frame. The chosen index may lie outside
    // the list, so the preview uses a clamped copy.
    const std::vector<std::string> names = display.displayNames();
    const int chosen = display.displayIndex();

    ImGui::TextDisabled("%s", tr("Audience monitor"));
    ImGui::SetNextItemWidth(-1.0f);
    // With 2 names, a chosen 5 previews names[1] and a chosen -1 previews names[0]. With no names
    // the preview is the "No display" text and the list is empty.
    const int shown = names.empty() ? -1 : std::clamp(chosen, 0, static_cast<int>(names.size()) - 1);
    const char* preview = names.empty() ? tr("No display") : names[static_cast<std::size_t>(shown)].c_str();
    if (beginComboShowing("##SettingsAudienceMonitor", preview)) {
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            // The per-index ID keeps two monitors with the same name as separate items.
            ImGui::PushID(i);
            const bool selected = i == chosen;
            // The display changes at once. The preview and the selected mark follow from the next
            // frame, since chosen was read before the loop.
            if (selectableShowing(names[static_cast<std::size_t>(i)], selected)) {
                display.setDisplayIndex(i);
            }
            if (selected) {
                ImGui::SetItemDefaultFocus();
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::Spacing();

    // The checkboxes edit local copies of the display's state. The display changes only through
    // its setters, and only when a box is clicked.
    bool visible = display.visible();
    bool fullscreen = display.fullscreen();
    bool stretch = display.stretchToFill();
    if (ImGui::Checkbox(tr("Show Audience"), &visible)) {
        display.setVisible(visible);
    }
    if (ImGui::Checkbox(tr("Audience Fullscreen"), &fullscreen)) {
        display.setFullscreen(fullscreen);
    }
    if (ImGui::Checkbox(tr("Stretch CDG to screen"), &stretch)) {
        display.setStretchToFill(stretch);
    }
    ImGui::TextWrapped("%s",
                       tr("When Audience Fullscreen is enabled, TAVORN keeps the Audience window full-screen on "
                          "the selected monitor. Hide Audience is still available when the public screen is not "
                          "needed."));
}

} // namespace tavorn::ui
