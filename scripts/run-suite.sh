#!/usr/bin/env bash
# Runs ctest with the given arguments inside a test environment:
#   scripts/test-env.sh scripts/run-suite.sh --test-dir build -R '...' -j 4
# A sound server lost is the machine's fault, not the tests': should the environment's server have
# ended during the run, each test that failed, says it needs the server (tests/support/SoundServerUse.h)
# and was running while the server was gone runs once more, on the server started again, and only its
# second result counts. Every other failure stands. The last lines name each test that passed only on
# its second run, and why; with TAVORN_SECOND_RUNS set, they are also added to the file it names, after
# the test folder.
set -uo pipefail

if [ -z "${TAVORN_TEST_ENV_DIR:-}" ] || [ -z "${TAVORN_TEST_ENV_PULSE_LOSSES:-}" ]; then
  echo "usage: scripts/test-env.sh scripts/run-suite.sh [CTEST-ARGUMENTS...]" >&2
  exit 2
fi

# A test placed within this many seconds of a time the server was gone counts as running then: the
# server is noticed gone at once, and a test may still meet the old server's sinks briefly after the
# new one answers.
MARGIN=1

test_dir=.
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  [ "${args[i]}" = --test-dir ] && [ $((i + 1)) -lt ${#args[@]} ] && test_dir="${args[i + 1]}"
done
failed_log="$test_dir/Testing/Temporary/LastTestsFailed.log"
work="$TAVORN_TEST_ENV_DIR/run-suite"
mkdir -p "$work"
export TAVORN_SOUND_TESTS="$work/sound-tests"
: >"$TAVORN_SOUND_TESTS"

rm -f "$failed_log"
ctest "$@" --output-junit "$work/results.xml"
status=$?
if [ "$status" -eq 0 ] || [ ! -s "$TAVORN_TEST_ENV_PULSE_LOSSES" ] || [ ! -s "$failed_log" ]; then
  exit "$status"
fi

# The failed tests to run again, one a line: "<number> <name> <when the server was lost> <how it ended>".
# A test ran from its program's start (as it said when it took the server) for CTest's duration of it;
# it was running while the server was gone when it started before the server answered again and ended
# after the server was lost. Lost and back times pair up by time: a server that ended before it answered
# leaves the one loss open until a later one answers, and a loss no server answered after stays open.
# shellcheck disable=SC2016
choose='
  part == "losses" && $1 == "lost" { lost[++losses] = $2; how[losses] = $3; for (i = 4; i <= NF; i++) how[losses] = how[losses] " " $i }
  part == "losses" && $1 == "back" { back[++backs] = $2 }
  part == "said" && !($1 in started) { started[$1] = $2 }
  part == "results" && /<testcase / {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name)
    took = $0; sub(/.* time="/, "", took); sub(/".*/, "", took)
    duration[name] = took
  }
  part == "failed" {
    number = $0; sub(/:.*/, "", number); name = $0; sub(/^[^:]*:/, "", name)
    if (!(name in started) || !(name in duration)) next
    start = started[name]; end = start + duration[name]
    for (l = 1; l <= losses; l++) {
      answered = -1
      for (b = 1; b <= backs; b++) if (back[b] >= lost[l] && (answered < 0 || back[b] < answered)) answered = back[b]
      if (end >= lost[l] - margin && (answered < 0 || start <= answered + margin)) {
        printf "%s %s %s %s\n", number, name, lost[l], how[l]
        break
      }
    }
  }'
awk -v margin="$MARGIN" "$choose" part=losses "$TAVORN_TEST_ENV_PULSE_LOSSES" part=said "$TAVORN_SOUND_TESTS" \
  part=results "$work/results.xml" part=failed "$failed_log" >"$work/again"
standing=$(( $(grep -c . "$failed_log") - $(grep -c . "$work/again") ))

echo
sed 's/^/test-env: /' "$TAVORN_TEST_ENV_PULSE_EVENTS"
if [ ! -s "$work/again" ]; then
  echo "== The sound server was lost during the run, but no test that failed needs it and ran while it was gone"
  exit "$status"
fi
echo "== The sound server was lost during the run: the tests that need it and were running then, once more"
# Exactly those, by name: the last -R given is the one ctest keeps (test numbers given with -I would
# count within the tests the caller's -R chose).
names=$(cut -d' ' -f2 "$work/again" | sed 's/[][\.^$*+?(){}|]/\\&/g' | paste -sd'|')
ctest "$@" -R "^($names)\$" --output-junit "$work/again.xml"
again_status=$?

# A test passed on its second run only where that run's results say it ran and passed: one that did
# not run again has not passed.
notes=$(awk 'part == "results" && /<testcase / && / status="run"/ {
    name = $0; sub(/.*<testcase name="/, "", name); sub(/".*/, "", name); passed[name] = 1
  }
  part == "again" && ($2 in passed) {
    cmd = "date -u -d @" $3 " +%H:%M:%S.%3N"; cmd | getline at; close(cmd)
    how = $4; for (i = 5; i <= NF; i++) how = how " " $i
    printf "%s passed only on its second run: it was running while the sound server was lost at %s (ended %s)\n", $2, at, how
  }' part=results "$work/again.xml" part=again "$work/again" 2>/dev/null)
echo
if [ -n "$notes" ]; then
  echo "== Passed only on their second run"
  echo "$notes"
  [ -n "${TAVORN_SECOND_RUNS:-}" ] && echo "$notes" | sed "s|^|$test_dir: |" >>"$TAVORN_SECOND_RUNS"
fi
if [ "$standing" -gt 0 ]; then
  echo "== $standing failed test(s) did not need the sound server or were not running while it was gone: their failure stands"
  exit "$status"
fi
if [ "$(grep -c . <<<"$notes")" -lt "$(grep -c . "$work/again")" ]; then
  [ "$again_status" -ne 0 ] || again_status=1
fi
exit "$again_status"
