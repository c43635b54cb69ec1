#!/usr/bin/env bash
# Runs the real program on the bytecode-only games that the generator writes:
# each must print exactly its expected lines (those show_debug_message printed
# behind the games' line marker) and end with exit code 0, saying once that it
# runs its code as bytecode; a game with a <name>.error file must instead end
# with exit code 1 on that error, its text a line of the program's output;
# every broken file must end it with exit code 1 (printing the line of its
# .message file, when it has one); the shipped game keeps its
# compiled code. With a second program (the same program with its bytecode
# run in the interpreter's checked loop), every game runs through both, and
# the second must print the same lines, end with the same exit code and say
# the same on its output and error streams as the first.
#
#   check.sh PROGRAM GENERATOR WORK_FOLDER [CHECKED_PROGRAM]
set -u
program=$1
generator=$2
work=$3
checked=${4:-}
rm -rf "$work"
mkdir -p "$work/save"
"$generator" "$work" || { echo "the generator failed"; exit 1; }
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export XDG_DATA_HOME="$work/save"
bytecode_line='The data file is not the compiled game: all of its code runs as bytecode'

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Game NAME's output in FILE without what differs from run to run: the time
# the start-up's collision test took and the memory in use at the first room
# (which the prepared loop's decoded steps are part of); for a network game,
# whose engine messages fall between its client's connection messages as the
# client's timing has it, its printed lines in order and then the rest sorted.
steady() {
  local name=$1 file=$2
  local figures=(-e 's/^\(Collision Event time(microsecs)=\)[0-9]*$/\1/' -e 's/^\(Memory in use: \)[0-9]* bytes$/\1/')
  case "$name" in
    net_*) grep -a '^@@ ' "$file"; grep -a -v '^@@ ' "$file" | sed "${figures[@]}" | LC_ALL=C sort ;;
    *) sed "${figures[@]}" "$file" ;;
  esac
}

# Runs game NAME through PROGRAM, its output in OUT and ERR; sets `code`.
run_game() {
  local program=$1 name=$2 out=$3 err=$4 port game
  # Each run starts from an empty save area: a game that saved finds nothing of a run before.
  rm -rf "$work/save"
  mkdir -p "$work/save"
  # The timeout only guards against a game that never ends.
  case "$name" in
    net_*)
      # A network game serves a client that sends it a burst (burst_client.py).
      port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
      TESSARO_BURST_PORT=$port timeout 120 "$program" -game "$work/$name.win" -noerrors >"$out" 2>"$err" &
      game=$!
      python3 "$(dirname "$0")/burst_client.py" "$port" 100000 || fail "$name: the client failed"
      wait "$game"
      code=$?
      ;;
    *)
      timeout 120 "$program" -game "$work/$name.win" -noerrors >"$out" 2>"$err"
      code=$?
      ;;
  esac
}

for expected in "$work"/*.expected; do
  name=$(basename "$expected" .expected)
  out="$work/$name.out"
  if [ -n "$checked" ]; then
    run_game "$checked" "$name" "$work/$name.checked.out" "$work/$name.checked.err"
    checked_code=$code
  fi
  run_game "$program" "$name" "$out" "$work/$name.err"
  if [ -n "$checked" ]; then
    [ "$checked_code" -eq "$code" ] || fail "$name ended with exit code $checked_code in the checked loop, $code in the prepared one"
    for stream in out err; do
      if ! diff <(steady "$name" "$work/$name.$stream") <(steady "$name" "$work/$name.checked.$stream") >"$work/$name.$stream.diff"; then
        fail "$name said other things on its std$stream in the checked loop than in the prepared one:"
        head -20 "$work/$name.$stream.diff"
      fi
    done
  fi
  grep -a '^@@ ' "$out" | sed 's/^@@ //' >"$work/$name.lines"
  if [ -f "$work/$name.error" ]; then
    [ "$code" -eq 1 ] || fail "$name ended with exit code $code, not 1 on its error"
    error=$(cat "$work/$name.error")
    if ! cat "$out" "$work/$name.err" | grep -a -q -x -F -e "$error"; then
      fail "$name did not end on the error: $error"
      grep -a -A 8 'ERROR' "$out" "$work/$name.err" | head -20
    fi
  else
    [ "$code" -eq 0 ] || fail "$name ended with exit code $code"
  fi
  if ! cmp -s "$expected" "$work/$name.lines"; then
    fail "$name printed other lines than expected:"
    diff "$expected" "$work/$name.lines"
  fi
  said=$(grep -c -x -F "$bytecode_line" "$out")
  [ "$said" -eq 1 ] || fail "$name said $said times that its code runs as bytecode"
done

for broken in "$work"/broken_*.win; do
  name=$(basename "$broken" .win)
  # -debugoutput puts the start-up steps on the program's output too.
  timeout 120 "$program" -game "$broken" -noerrors -debugoutput "$work/$name.debug" >"$work/$name.out" 2>&1
  code=$?
  [ "$code" -eq 1 ] || fail "$name ended with exit code $code, not 1"
  if [ -f "$work/$name.message" ] && ! grep -a -q -x -F -f "$work/$name.message" "$work/$name.out"; then
    fail "$name did not say: $(cat "$work/$name.message")"
  fi
  case "$name" in
    broken_late_*) ;;
    *) if grep -q -x -F "Create Window" "$work/$name.out"; then fail "$name made the window before refusing the file"; fi ;;
  esac
done
# No data at all: the refusal is the only start-up step.
if grep -q -x -F "Get Resolution" "$work/broken_empty.out"; then fail "an empty file went on to the first pass"; fi

# The shipped game beside the program is the compiled game's own data file.
shipped="$(dirname "$program")/data.win"
if [ -f "$shipped" ]; then
  timeout 120 "$program" -game "$shipped" -headless -noerrors >"$work/shipped.out" 2>&1
  code=$?
  [ "$code" -eq 0 ] || fail "the shipped game ended with exit code $code"
  if grep -q -x -F "$bytecode_line" "$work/shipped.out"; then fail "the shipped game lost its compiled code"; fi
fi

[ "$failures" -eq 0 ] && echo "all bytecode games and broken files behaved"
exit $((failures > 0))
