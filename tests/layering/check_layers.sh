#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own:
#   engine < platform < framework < sdk < game < app
# Inside the engine a sub-folder may include its own headers, engine/core's and those of the engine folders
# its library is built on (engine_deps below); the folders of every other layer may include each other. Usage: check_layers.sh SRC_DIR
set -uo pipefail
src="${1:?usage: check_layers.sh SRC_DIR}"
cd "$src" || { echo "check_layers: no folder '$src'" >&2; exit 2; }

declare -A rank=([engine]=0 [platform]=1 [framework]=2 [sdk]=3 [game]=4 [app]=5)
# The video player decodes into the renderer's textures.
declare -A engine_deps=([video]="render")

faults=0
files=0
while IFS= read -r -d '' file; do
  files=$((files + 1))
  from="${file#./}"
  from_layer="${from%%/*}"
  from_rank="${rank[$from_layer]:--1}"
  [ "$from_rank" -lt 0 ] && continue
  from_sub="${from#*/}"
  from_sub="${from_sub%%/*}"
  line_no=0
  while IFS= read -r line; do
    line_no=$((line_no + 1))
    [[ "$line" =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]] || continue
    target="${BASH_REMATCH[1]}"
    to_layer="${target%%/*}"
    to_rank="${rank[$to_layer]:--1}"
    if [[ "$target" == *..* ]]; then
      echo "$from:$line_no: includes \"$target\" by a relative path; name it from src/" ; faults=$((faults + 1))
      continue
    fi
    [ "$to_rank" -lt 0 ] && continue  # a header next to the file, or a library's
    if [ "$to_rank" -gt "$from_rank" ]; then
      echo "$from:$line_no: the $from_layer layer includes \"$target\" of the $to_layer layer above it"
      faults=$((faults + 1))
    elif [ "$from_layer" = engine ] && [ "$to_layer" = engine ]; then
      to_sub="${target#*/}"
      to_sub="${to_sub%%/*}"
      if [ "$to_sub" != "$from_sub" ] && [ "$to_sub" != core ] &&
         [[ " ${engine_deps[$from_sub]:-} " != *" $to_sub "* ]]; then
        echo "$from:$line_no: engine/$from_sub includes \"$target\"; engine folders include only their own and engine/core"
        faults=$((faults + 1))
      fi
    fi
  done < "$file"
done < <(find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inl' \) -print0 | sort -z)

if [ "$files" -eq 0 ]; then
  echo "check_layers: no source files under '$src'" >&2
  exit 2
fi
if [ "$faults" -gt 0 ]; then
  echo "check_layers: $faults include(s) across layers in $files files"
  exit 1
fi
echo "check_layers: $files files, every include goes to its own layer or one below"
