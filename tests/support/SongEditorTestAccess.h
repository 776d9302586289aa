// The song editor's private state, for tests only: the friend that SongEditor names, one definition for
// every test program that includes it.
#pragma once

#include "ui/SongEditor.h"

#include <cstdint>
#include <string>

namespace tavorn::ui {

struct SongEditorTestAccess {
    static const playlist::PerformanceSettings& draft(const SongEditor& editor) { return editor.draft; }
    static playlist::PerformanceSettings& mutableDraft(SongEditor& editor) { return editor.draft; }
    static const playlist::PerformanceSettings& base(const SongEditor& editor) { return editor.baseSettings; }
    static const std::string& waveformError(const SongEditor& editor) { return editor.waveformError; }
    static std::int64_t durationUs(const SongEditor& editor) { return editor.waveformDurationUs; }
};

} // namespace tavorn::ui
