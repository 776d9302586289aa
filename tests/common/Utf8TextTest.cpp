// Texts of any bytes: the UTF-8 check must take exactly what the JSON library's strict
// writer takes, or a save still fails (or a valid text is needlessly doubled), and the readable stand-in
// must always be writable.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "common/Utf8Text.h"

namespace {

using tavorn::common::isValidUtf8;
using tavorn::common::withReplacementCharacters;

bool jsonWriterTakes(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
        return true;
    } catch (const nlohmann::json::type_error&) {
        return false;
    }
}

void expectAgreement(const std::string& text) {
    const bool valid = isValidUtf8(text);
    ASSERT_EQ(valid, jsonWriterTakes(text)) << testing::PrintToString(text);
    const std::string readable = withReplacementCharacters(text);
    ASSERT_TRUE(jsonWriterTakes(readable)) << testing::PrintToString(text);
    if (valid) {
        ASSERT_EQ(readable, text);
    }
}

TEST(Utf8Text, Utf8CheckAgreesWithTheJsonWriter) {
    // The edges of each sequence length: overlong forms, surrogates, the last code point, sequences cut
    // short or broken by a byte that is not a continuation.
    const std::vector<std::string> edges = {
        "",
        "\xC0\x80",
        "\xC1\xBF",
        "\xC2\x80",
        "\xDF\xBF",
        "\xE0\x9F\xBF",
        "\xE0\xA0\x80",
        "\xED\x9F\xBF",
        "\xED\xA0\x80",
        "\xEE\x80\x80",
        "\xEF\xBF\xBF",
        "\xF0\x8F\xBF\xBF",
        "\xF0\x90\x80\x80",
        "\xF4\x8F\xBF\xBF",
        "\xF4\x90\x80\x80",
        "\xF5\x80\x80\x80",
        "\xFF",
        "\xF0\x9F\x8E",
        "\xF0\x9F\x8E\x41",
        "a\xE2\x82",
        "\xE2\x82\xACz",
    };
    for (const std::string& text : edges) {
        ASSERT_NO_FATAL_FAILURE(expectAgreement(text));
    }
    // Every lead byte with every second byte, alone and before a continuation byte or an ASCII letter.
    for (int lead = 0; lead < 256; ++lead) {
        for (int second = 0; second < 256; ++second) {
            const std::string pair{static_cast<char>(lead), static_cast<char>(second)};
            ASSERT_NO_FATAL_FAILURE(expectAgreement(pair));
            ASSERT_NO_FATAL_FAILURE(expectAgreement(pair + "\x80"));
            ASSERT_NO_FATAL_FAILURE(expectAgreement(pair + "\xBF\xBF"));
            ASSERT_NO_FATAL_FAILURE(expectAgreement(pair + "A"));
        }
    }
}

} // namespace
