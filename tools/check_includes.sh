#!/usr/bin/env bash
# Fails when an #include points the wrong way between the source folders.
#
# The engine is layered: Platform/ at the bottom, the Linux/ layers over it,
# the engine's areas in Files/ over both, and the program entry (Linux/Entry/)
# on top. The tables below say which way each folder may look; a header
# private to a layer stays inside it, the back ends' system headers stay in the
# Linux/ layers, and headers outside the private ones name no back-end type.
set -euo pipefail
cd "$(dirname "$0")/.."

# A file in the first folder may include project headers from the folders that
# follow it (game/assets/ is the data file's build-time source, made with the
# tools; tools/screenshot/ is a program over the engine and the game, started
# through the game tests' driver). The longest folder that holds the file decides.
ALLOWED='
Platform/      Platform/
Linux/         Platform/ Linux/
Linux/Entry/   Platform/ Linux/ Files/
Files/         Platform/ Linux/ Files/
game/          Platform/ Files/ game/
game/assets/   tools/ game/assets/
tools/         tools/
tools/screenshot/  Platform/ Linux/ Files/ game/ tests/game/ tools/
'

# Folders a folder may not include although a rule above allows them: the
# runtime core knows nothing of rooms, instances, objects or the run loop.
DENIED='
Files/Code/    Files/Run/ Files/Room/ Files/Instance/ Files/Object/
'

# Headers private to a layer, and the folder whose files may include them.
PRIVATE='
Linux/GPU/GLDevice.h          Linux/
Linux/GPU/GLFunctions.h       Linux/GPU/
Linux/GPU/GPUFormats.h        Linux/GPU/
Linux/Window/WindowHandle.h   Linux/
'

# Known exceptions, each "file include" with the reason beside it. Keep this
# short: an entry is a debt, not a rule.
EXCEPTIONS='
'

# The back ends' system headers (angle includes), allowed under Linux/ only.
BACKEND_SYSTEM_HEADERS='^(SDL|SDL2/|GL/|EGL/|GLES)'
# Back-end type names that public headers must not mention.
BACKEND_TYPES='\b(SDL_[A-Za-z_]+|GL(enum|uint|int|sizei|float|boolean|bitfield|char|void))\b'

failures=0
fail() {
  echo "check_includes: $*" >&2
  failures=$((failures + 1))
}

# Prints the longest folder of the table (first column) that holds the file.
rule_folder() {
  local file="$1" table="$2" best=""
  while read -r folder _; do
    [ -n "$folder" ] || continue
    if [[ "$file" == "$folder"* && ${#folder} -gt ${#best} ]]; then best="$folder"; fi
  done <<<"$table"
  printf '%s' "$best"
}

# Prints the rest of the table's line for a folder.
rule_targets() {
  local key="$1" table="$2"
  while read -r folder rest; do
    if [ "$folder" = "$key" ]; then
      printf '%s' "$rest"
      return
    fi
  done <<<"$table"
}

starts_with_any() {
  local path="$1" prefix
  for prefix in $2; do
    [[ "$path" == "$prefix"* ]] && return 0
  done
  return 1
}

is_exception() {
  local file="$1" inc="$2" f i
  while read -r f i _; do
    [ -n "$f" ] || continue
    [ "$f" = "$file" ] && [ "$i" = "$inc" ] && return 0
  done <<<"$EXCEPTIONS"
  return 1
}

declare -A private_owner=()
while read -r header owner; do
  [ -n "$header" ] && private_owner["$header"]="$owner"
done <<<"$PRIVATE"

mapfile -t sources < <(find Platform Files Linux tools game -type f \( -name '*.h' -o -name '*.cpp' -o -name '*.inc' \) | sort)

for file in "${sources[@]}"; do
  folder="$(rule_folder "$file" "$ALLOWED")"
  allowed="$(rule_targets "$folder" "$ALLOWED")"
  denied_folder="$(rule_folder "$file" "$DENIED")"
  denied=""
  [ -n "$denied_folder" ] && denied="$(rule_targets "$denied_folder" "$DENIED")"

  while IFS= read -r line; do
    number="${line%%:*}"
    text="${line#*:}"
    if [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
      inc="${BASH_REMATCH[1]}"
      is_exception "$file" "$inc" && continue
      if ! starts_with_any "$inc" "$allowed"; then
        fail "$file:$number includes \"$inc\": $folder may include only $allowed"
      elif [ -n "$denied" ] && starts_with_any "$inc" "$denied"; then
        fail "$file:$number includes \"$inc\": $denied_folder may not include $denied"
      fi
      owner="${private_owner[$inc]:-}"
      if [ -n "$owner" ] && [[ "$file" != "$owner"* ]]; then
        fail "$file:$number includes \"$inc\", private to $owner"
      fi
    elif [[ "$text" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]+)\> ]]; then
      inc="${BASH_REMATCH[1]}"
      if [[ "$inc" =~ $BACKEND_SYSTEM_HEADERS ]] && [[ "$file" != Linux/* ]]; then
        is_exception "$file" "<$inc>" && continue
        fail "$file:$number includes <$inc>: the back ends' headers belong to the Linux/ layers"
      fi
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file" || true)

  # Headers other than the private ones name no back-end type (comments aside).
  if [[ "$file" == *.h && "$file" != tools/* && -z "${private_owner[$file]:-}" ]]; then
    while IFS= read -r hit; do
      fail "$file:${hit%%:*} names a back-end type: ${hit#*:}"
    done < <(sed 's://.*$::' "$file" | grep -nE "$BACKEND_TYPES" || true)
  fi
done

if [ "$failures" -gt 0 ]; then
  echo "check_includes: $failures include(s) point the wrong way" >&2
  exit 1
fi
echo "check_includes: ${#sources[@]} files, every include points the right way"
