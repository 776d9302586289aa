// Texts of any bytes: the UTF-8 check and the readable stand-in of a text that is not UTF-8.
#include "common/Utf8Text.h"

namespace tavorn::common {

namespace {

// Length of the well-formed UTF-8 sequence that starts at text[at], or 0 when none does.
std::size_t utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t offset) {
        return at + offset < text.size() ? static_cast<unsigned char>(text[at + offset]) : 0u;
    };
    const auto within = [](unsigned value, unsigned low, unsigned high) { return value >= low && value <= high; };
    const unsigned lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    // The second byte's range depends on the lead: it rules out overlong forms, surrogates and code
    // points above U+10FFFF. Every later byte is a plain continuation byte.
    unsigned low = 0x80, high = 0xBF;
    std::size_t length = 0;
    if (within(lead, 0xC2, 0xDF)) {
        length = 2;
    } else if (within(lead, 0xE0, 0xEF)) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (within(lead, 0xF0, 0xF4)) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (!within(byte(1), low, high)) {
        return 0;
    }
    for (std::size_t offset = 2; offset < length; ++offset) {
        if (!within(byte(offset), 0x80, 0xBF)) {
            return 0;
        }
    }
    return length;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string withReplacementCharacters(std::string_view text) {
    constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD"; // U+FFFD
    std::string readable;
    readable.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = utf8SequenceLength(text, at);
        if (length == 0) {
            readable += kReplacementCharacter;
            ++at;
        } else {
            readable.append(text, at, length);
            at += length;
        }
    }
    return readable;
}

} // namespace tavorn::common
