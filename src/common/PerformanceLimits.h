// The limits of a performance's values: the stores' normal form, the song editor, the queue's fields and
// the audio preparation all keep them.
#pragma once

#include <cstdint>

namespace tavorn::common {

// Kept by every control that edits a performance and by both normal forms: the stored one
// (persistence::SongDefaultsStore::normalized) and the song editor's draft (ui::normalizeSongEditorDraft).
// The two differ on purpose in their end-point rule: a stored end that is not after the start becomes
// the natural end, while the draft keeps the operator's end and moves it just after the start.
inline constexpr std::int32_t kMinFadeDurationMs = 250;
inline constexpr std::int32_t kMaxFadeDurationMs = 15000;
inline constexpr double kMinPitchSemitones = -12.0;
inline constexpr double kMaxPitchSemitones = 12.0;
inline constexpr double kMinTempoPercent = 50.0;
inline constexpr double kMaxTempoPercent = 150.0;

} // namespace tavorn::common
