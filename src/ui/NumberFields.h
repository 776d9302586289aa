// The numeric fields of the operator windows. Ctrl+click (or Tab) turns a slider or a drag into a text
// entry that takes anything a keyboard can type, and the GUI library reads "nan" as a NaN and "inf" or
// "1e39" as an infinity. Every slider and drag of the interface that opens such an entry is drawn through
// these functions, so that no value that is not a finite number reaches what it edits: a NaN is refused
// (the value stays as it was) and an infinity counts as a number beyond the range, held at the bound on
// its side. Finite values keep each field's own rule: clamped to the range with
// ImGuiSliderFlags_AlwaysClamp, otherwise left for the engine or the song editor's rule to bring in.
// (Vertical sliders open no text entry; a 64-bit integer entry reads digits beyond its range as the bound.)
#pragma once

#include <imgui.h>

#include <cstdint>

namespace tavorn::ui {

// ---- Rules, without a GUI ------------------------------------------------------------------------

// The value a float field keeps after the entry left `typed` in it: `previous` for a NaN, min or max for
// an infinity, else `typed`.
float acceptTypedNumber(float previous, float typed, float min, float max);
// The value a 32-bit integer field keeps after its entry, read as a double, left `typed`: `previous` for
// a NaN, else rounded to the nearest integer and, with `clamp`, held in min..max, without it held in the
// 32-bit range.
std::int32_t acceptTypedInteger(std::int32_t previous, double typed, std::int32_t min, std::int32_t max, bool clamp);

// ---- Fields, inside a GUI frame on the main thread; each returns true when the value changed -------

bool sliderFloatField(const char* label, float& value, float min, float max, const char* format,
                      ImGuiSliderFlags flags = 0);
bool dragFloatField(const char* label, float& value, float speed, float min, float max, const char* format,
                    ImGuiSliderFlags flags = 0);
// A drag over a 32-bit integer. Its entry reads the text as a double, so that "1e39" or twenty digits are
// a number beyond the range rather than one wrapped into it; `format` therefore prints a double ("%.0f").
bool dragIntField(const char* label, std::int32_t& value, float speed, std::int32_t min, std::int32_t max,
                  const char* format, ImGuiSliderFlags flags = 0);

} // namespace tavorn::ui
