#!/usr/bin/env bash
# scripts/run-suite.sh against a stand-in for ctest: which failed tests run a second time after the
# sound server was lost, the run's status, and its last lines.
set -uo pipefail
run_suite="$(cd "$(dirname "$0")/../.." && pwd)/scripts/run-suite.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/bin"

# The stand-in reads the tests from $FAKE/tests, a line each: "<number> <name> <start> <duration>
# <says it needs the server: yes|no> <first result> <second result: pass|fail|gone>". Like ctest, it runs the tests the
# last -R matches; its first run gives each test's first result and what the sound tests say, a second
# run the second results, and it notes the numbers a second run ran.
cat >"$tmp/bin/ctest" <<'EOF'
#!/usr/bin/env bash
dir=. junit="" regex=""
while [ "$#" -gt 0 ]; do
  case "$1" in
    --test-dir) dir=$2; shift ;;
    --output-junit) junit=$2; shift ;;
    -R) regex=$2; shift ;;
  esac
  shift
done
run=1
[ -e "$FAKE/first-run-done" ] && run=2
touch "$FAKE/first-run-done"
mkdir -p "$dir/Testing/Temporary"
failed=0 ran=""
while read -r number name start duration sound first second; do
  [[ "$name" =~ $regex ]] || continue
  if [ "$run" = 1 ]; then
    [ "$sound" = yes ] && echo "$name $start" >>"$TAVORN_SOUND_TESTS"
    result=$first
  else
    [ "$second" = gone ] && continue
    result=$second ran+=",$number"
  fi
  status=run
  if [ "$result" = fail ]; then
    echo "$number:$name" >>"$dir/Testing/Temporary/LastTestsFailed.log"
    status=fail failed=1
  fi
  echo "<testcase name=\"$name\" classname=\"$name\" time=\"$duration\" status=\"$status\">" >>"$junit"
done <"$FAKE/tests"
[ "$run" = 2 ] && echo "again ${ran#,}" >>"$FAKE/calls"
[ "$failed" -eq 0 ] || exit 8
EOF
chmod +x "$tmp/bin/ctest"

failures=0
# check <what> <losses> <tests> <expected second run: numbers or "none"> <expected status: 0|fail>
#       [<expected last line>]
check() {
  local what=$1 losses=$2 tests=$3 want_again=$4 want_status=$5 want_last=${6:-}
  export FAKE="$tmp/$RANDOM$RANDOM"
  mkdir -p "$FAKE/env" "$FAKE/build"
  printf '%b' "$losses" >"$FAKE/env/pulse.losses"
  echo "00:16:40.000 the PulseAudio server ended by signal 9; it is started again" >"$FAKE/env/pulse.events"
  printf '%b' "$tests" >"$FAKE/tests"
  local output status again
  output=$(PATH="$tmp/bin:$PATH" TAVORN_TEST_ENV_DIR="$FAKE/env" TAVORN_TEST_ENV_PULSE_LOSSES="$FAKE/env/pulse.losses" \
    TAVORN_TEST_ENV_PULSE_EVENTS="$FAKE/env/pulse.events" TAVORN_SECOND_RUNS="" \
    "$run_suite" --test-dir "$FAKE/build" -R '^(Pure|Sound)\.' -j 2 2>&1)
  status=$?
  again=$(sed -n 's/^again //p' "$FAKE/calls" 2>/dev/null)
  [ -n "$again" ] || again=none
  local wrong=""
  [ "$again" = "$want_again" ] || wrong+=" second run of '$again', not '$want_again';"
  if [ "$want_status" = 0 ]; then
    [ "$status" -eq 0 ] || wrong+=" status $status, not 0;"
  else
    [ "$status" -ne 0 ] || wrong+=" status 0, not a failure;"
  fi
  if [ -n "$want_last" ] && ! grep -qxF -- "$want_last" <<<"$output"; then
    wrong+=" no line '$want_last';"
  fi
  if [ -n "$wrong" ]; then
    echo "FAILED: $what:$wrong"
    sed 's/^/    /' <<<"$output"
    failures=$((failures + 1))
  fi
}

# The server lost at 1000 s and answering again at 1002 s; a test counts within 1 s of that.
loss='lost 1000.0 by signal 9\nback 1002.0\n'
hit='passed only on its second run: it was running while the sound server was lost at 00:16:40.000 (ended by signal 9)'

check "a failure of a test that needs no server stands beside a hit sound test's second run" "$loss" \
  '1 Pure.Fails 999 5 no fail pass\n2 Sound.Hit 998 5 yes fail pass\n' 2 fail "Sound.Hit $hit"
check "a hit sound test that passes on its second run passes the run and is named" "$loss" \
  '1 Pure.Passes 999 5 no pass pass\n2 Sound.Hit 998 5 yes fail pass\n3 Sound.Also 1001 0.5 yes fail pass\n' \
  2,3 0 "Sound.Also $hit"
check "a hit sound test that fails again fails the run" "$loss" '2 Sound.Hit 998 5 yes fail fail\n' 2 fail
check "a hit sound test that does not run again fails the run" "$loss" '2 Sound.Hit 998 5 yes fail gone\n' none fail
check "sound tests that ended before the loss or started after the answer, beyond the margin, stand" "$loss" \
  '1 Sound.Before 990 8.9 yes fail pass\n2 Sound.After 1003.1 1 yes fail pass\n' none fail
check "sound tests just within the margin run again" "$loss" \
  '1 Sound.EndsNear 990 9.1 yes fail pass\n2 Sound.StartsNear 1002.9 1 yes fail pass\n' 1,2 0
check "a second loss before any server answered keeps the first one open" \
  'lost 1000.0 by signal 9\nlost 1001.0 with exit code 1\nback 1010.0\n' '2 Sound.Late 1008 1 yes fail pass\n' 2 0 \
  "Sound.Late $hit"
check "with no server answering again, every later sound test was hit" 'lost 1000.0 by signal 6\n' \
  '2 Sound.Much.Later 5000 1 yes fail pass\n' 2 0
check "with no loss, nothing runs again" '' '2 Sound.Hit 998 5 yes fail pass\n' none fail

[ "$failures" -eq 0 ] || exit 1
echo "all cases as expected"
