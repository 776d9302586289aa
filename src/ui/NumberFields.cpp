// The numeric fields of the operator windows: the typed-value rules and the fields drawn with them.
#include "ui/NumberFields.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tavorn::ui {

// Only a NaN or an infinity is replaced; a finite value outside min..max passes through unchanged,
// since keeping it in range is left to the field's flags. For example, with min 0 and max 1, +inf
// gives 1, -inf gives 0, and 5 stays 5.
float acceptTypedNumber(float previous, float typed, float min, float max) {
    if (std::isnan(typed)) {
        return previous;
    }
    if (std::isinf(typed)) {
        return typed > 0.0f ? max : min;
    }
    return typed;
}

std::int32_t acceptTypedInteger(std::int32_t previous, double typed, std::int32_t min, std::int32_t max, bool clamp) {
    if (std::isnan(typed)) {
        return previous;
    }
    // Without `clamp` the bounds are still the 32-bit limits, so llround never sees a value the
    // cast cannot hold. For example, 1e39 gives 2147483647 and -inf gives -2147483648. With clamp,
    // min 0 and max 10, 12.6 gives 10, and 2.5 rounds away from zero to 3.
    const double low = clamp ? min : std::numeric_limits<std::int32_t>::min();
    const double high = clamp ? max : std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::llround(std::clamp(typed, low, high)));
}

namespace {

// Takes over an edited copy through the rule; true when the value itself changed.
bool takeFloat(bool edited, float& value, float copy, float min, float max) {
    if (!edited) {
        return false;
    }
    const float accepted = acceptTypedNumber(value, copy, min, max);
    // An accepted value equal to the current one, such as a refused NaN or a drag that moved
    // nothing, reports no change.
    if (accepted == value) {
        return false;
    }
    value = accepted;
    return true;
}

} // namespace

bool sliderFloatField(const char* label, float& value, float min, float max, const char* format,
                      ImGuiSliderFlags flags) {
    // The widget edits a copy, so the caller's value never holds a NaN or an infinity, not even
    // between the widget and the rule.
    float copy = value;
    const bool edited = ImGui::SliderFloat(label, &copy, min, max, format, flags);
    return takeFloat(edited, value, copy, min, max);
}

bool dragFloatField(const char* label, float& value, float speed, float min, float max, const char* format,
                    ImGuiSliderFlags flags) {
    float copy = value;
    const bool edited = ImGui::DragFloat(label, &copy, speed, min, max, format, flags);
    return takeFloat(edited, value, copy, min, max);
}

bool dragIntField(const char* label, std::int32_t& value, float speed, std::int32_t min, std::int32_t max,
                  const char* format, ImGuiSliderFlags flags) {
    // With ImGuiDataType_Double, the bounds passed to DragScalar must be doubles as well.
    double copy = value;
    const double low = min;
    const double high = max;
    if (!ImGui::DragScalar(label, ImGuiDataType_Double, &copy, speed, &low, &high, format, flags)) {
        return false;
    }
    const std::int32_t accepted =
        acceptTypedInteger(value, copy, min, max, (flags & ImGuiSliderFlags_ClampOnInput) != 0);
    if (accepted == value) {
        return false;
    }
    value = accepted;
    return true;
}

} // namespace tavorn::ui
