#!/usr/bin/env bash
# Fails on any include in src/ that reaches a layer above its own, naming the
# file and the include. The layers, lowest first, are described in
# docs/architecture.md; each folder may include itself and what is listed here.
#   check_layers.sh SRC_DIR
set -euo pipefail
src="${1:?usage: check_layers.sh SRC_DIR}"

# Sets `may` to what a file of layer $1 may include (no subshell: it runs once an include).
allowed() {
  case "$1" in
    platform) may=" platform " ;;
    core)     may=" core platform " ;;
    models)   may=" models core platform " ;;
    domain)   may=" domain models core platform " ;;
    link)     may=" link domain models core platform " ;;
    app)      may=" app link domain models core platform " ;;
    widgets)  may=" widgets core platform " ;;
    views)    may=" views widgets app link domain models core platform " ;;
    *)        may=" " ;;
  esac
}
layers=" platform core models domain link app widgets views "

found=0
# One pass over every include of a project header: "FILE:LINE:#include "layer/...""
while IFS= read -r hit; do
  relative="${hit#"$src"/}"
  file="${relative%%:*}"
  line="${relative#*:*:}"
  layer="${file%%/*}"
  [ "$layer" = "$file" ] && continue   # main.cpp sits above every layer
  target="${line#*\"}"
  target="${target%%/*}"
  case "$layers" in *" $target "*) ;; *) continue ;; esac
  allowed "$layer"
  case "$may" in *" $target "*) ;; *)
    echo "$file: $line ($layer may not include $target)"
    found=1 ;;
  esac
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$src" --include='*.h' --include='*.cpp' || true)

if [ "$found" -ne 0 ]; then
  echo "FAIL: includes against the layers (see docs/architecture.md)" >&2
  exit 1
fi
echo "every include follows the layers"
