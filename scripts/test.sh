#!/usr/bin/env bash
# Installs what the tests need, builds the player and its tests, and runs the whole suite headless.
# The background services', the audio engine's and the playback tests run a second time under
# ThreadSanitizer, in a build of their own.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
BUILD_DIR="${TAVORN_BUILD_DIR:-build}"
TSAN_BUILD_DIR="${TAVORN_TSAN_BUILD_DIR:-build-tsan}"
JOBS="$(nproc)"

cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$BUILD_DIR" -j "$JOBS"

TSAN_TARGETS=(test_library_LibraryScanServiceTest test_audio_AudioPreparationServiceTest
  test_audio_WaveformServiceTest test_audio_AudioDurationServiceTest
  test_audio_AudioEngineDevicesTest test_audio_AudioEngineNoInterfaceTest test_audio_AudioEngineRenderTest
  test_ui_OperatorUiPlaybackTest test_ui_OperatorUiDurationsTest test_ui_OperatorUiShowTest
  test_ui_OperatorPanelsTest)
# The test suites of the engine's three programs (device tests, no interface, render).
ENGINE_SUITES="DeviceLists|Lifecycle|Sound|ApplySetup|NoInterfaceTest|FrameArithmetic|RenderTest|AutomaticLevel"
ENGINE_SUITES+="|MicrophoneRing|MicrophoneMix|MonoOutput|NullBackEnd"
cmake -S . -B "$TSAN_BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTAVORN_SANITIZE_THREAD=ON -DTAVORN_BUILD_BENCHMARKS=OFF
cmake --build "$TSAN_BUILD_DIR" -j "$JOBS" --target "${TSAN_TARGETS[@]}"
mkdir -p "$TSAN_BUILD_DIR/test-tmp" "$BUILD_DIR/test-tmp"

# ctest in a test environment of its own. Should the environment's sound server end during the run, the
# tests that need it and were running while it was gone run once more if they failed
# (scripts/run-suite.sh); every other failure stands. Those that passed only on their second run are
# named again in the run's last lines, whether it passes or not.
second_runs=$(mktemp /tmp/tavorn-second-runs.XXXXXX)
export TAVORN_SECOND_RUNS="$second_runs"
say_second_runs() {
  if [ -s "$second_runs" ]; then
    echo "== Passed only on their second run, after the sound server was lost"
    cat "$second_runs"
  fi
  rm -f "$second_runs"
}
trap say_second_runs EXIT
run_suite() {
  scripts/test-env.sh scripts/run-suite.sh "$@"
}
echo "== Background services, the audio engine and playback under ThreadSanitizer"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/tsan-suppressions.txt" \
  run_suite --test-dir "$TSAN_BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600 \
  -R "^(LibraryScanServiceTest|AudioPreparation|PreparationFiles|Waveform|Duration|Playback|LibraryFolderDialog|LibraryScans)|^($ENGINE_SUITES)\\."

echo "== Whole suite"
run_suite --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS" --timeout 600
