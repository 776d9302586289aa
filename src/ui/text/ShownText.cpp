// Texts of any bytes as the operator window draws them.
#include "ui/text/ShownText.h"

#include "common/Utf8Text.h"

namespace tavorn::ui {

std::string shownText(std::string_view text) {
    return common::isValidUtf8(text) ? std::string(text) : common::withReplacementCharacters(text);
}

} // namespace tavorn::ui
