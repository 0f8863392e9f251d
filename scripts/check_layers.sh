#!/usr/bin/env bash
# Checks that the layer dependencies declared in src/CMakeLists.txt (the DEPS of each
# corvane_layer call) match what the layers include:
#  - a layer includes headers only of itself and of layers it depends on, directly or through
#    another layer;
#  - every layer named in DEPS that has code is included by the layer at least once (layers
#    without code yet are left out of this).
# Prints each mismatch and exits 1 when there is one.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
src="$root/src"

declare -A folder deps layerOf
while IFS= read -r call; do
  call="${call#*corvane_layer(}"
  call="${call%%)*}"
  read -ra words <<<"$call"
  name="${words[0]}"
  dir="$name"
  list=()
  mode=""
  for w in "${words[@]:1}"; do
    case "$w" in
      QT) mode="" ;;
      DIR) mode="dir" ;;
      DEPS) mode="deps" ;;
      *)
        if [ "$mode" = dir ]; then
          dir="$w"
          mode=""
        elif [ "$mode" = deps ] && [[ "$w" == corvane_* ]]; then
          list+=("${w#corvane_}")
        fi
        ;;
    esac
  done
  folder[$name]="$dir"
  deps[$name]="${list[*]:-}"
  layerOf[$dir]="$name"
done < <(grep -E '^[[:space:]]*corvane_layer\(' "$src/CMakeLists.txt")

# The files of a layer: its folder's own sources, not those of sub-folders (view/model).
layer_files() {
  if [ -d "$src/${folder[$1]}" ]; then
    find "$src/${folder[$1]}" -maxdepth 1 -type f \( -name '*.h' -o -name '*.cpp' \)
  fi
}

# The layers whose headers a layer includes, itself left out.
included_layers() {
  local name="$1" file inc dir
  layer_files "$name" | while IFS= read -r file; do
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file"
  done | while IFS= read -r inc; do
    dir="${inc%/*}"
    if [ "$dir" != "$inc" ] && [ -n "${layerOf[$dir]:-}" ] && [ "${layerOf[$dir]}" != "$name" ]; then
      echo "${layerOf[$dir]}"
    fi
  done | sort -u
}

# Every layer reachable through DEPS.
reachable() {
  local -A seen=()
  local todo=(${deps[$1]}) next
  while [ ${#todo[@]} -gt 0 ]; do
    next="${todo[0]}"
    todo=("${todo[@]:1}")
    if [ -n "${seen[$next]:-}" ]; then continue; fi
    seen[$next]=1
    todo+=(${deps[$next]:-})
  done
  printf '%s\n' "${!seen[@]}"
}

failures=0
for name in "${!folder[@]}"; do
  used="$(included_layers "$name")"
  allowed="$(reachable "$name")"
  for u in $used; do
    if ! grep -qx "$u" <<<"$allowed"; then
      echo "src/${folder[$name]} includes ${folder[$u]}/ but corvane_$name does not depend on corvane_$u"
      failures=$((failures + 1))
    fi
  done
  # An empty layer may name what it will use before it has code, and may be named likewise.
  [ -z "$(layer_files "$name")" ] && continue
  for d in ${deps[$name]}; do
    if [ -n "$(layer_files "$d")" ] && ! grep -qx "$d" <<<"$used"; then
      echo "corvane_$name depends on corvane_$d but src/${folder[$name]} includes nothing from ${folder[$d]}/"
      failures=$((failures + 1))
    fi
  done
done
if [ "$failures" -gt 0 ]; then
  echo "layer dependencies in src/CMakeLists.txt do not match the includes ($failures)" >&2
  exit 1
fi
echo "layer dependencies match the includes (${#folder[@]} layers)"
