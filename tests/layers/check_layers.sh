#!/usr/bin/env bash
# Fails on any include in src/ that reaches a layer above its own, naming the
# file and the include. The layers, lowest first, are described in
# docs/architecture.md; each folder may include itself and what is listed here.
#   check_layers.sh SRC_DIR
set -euo pipefail
src="${1:?usage: check_layers.sh SRC_DIR}"

allowed() {
  case "$1" in
    platform) echo "platform" ;;
    core)     echo "core platform" ;;
    models)   echo "models core platform" ;;
    domain)   echo "domain models core platform" ;;
    link)     echo "link domain models core platform" ;;
    app)      echo "app link domain models core platform" ;;
    widgets)  echo "widgets core platform" ;;
    views)    echo "views widgets app link domain models core platform" ;;
    *)        echo "" ;;
  esac
}
layers=" platform core models domain link app widgets views "

found=0
while IFS= read -r -d '' file; do
  relative="${file#"$src"/}"
  layer="${relative%%/*}"
  [ "$layer" = "$relative" ] && continue   # main.cpp and the build files sit above every layer
  may=" $(allowed "$layer") "
  while IFS= read -r line; do
    target="${line#*\"}"
    target="${target%%/*}"
    case "$layers" in *" $target "*) ;; *) continue ;; esac
    case "$may" in *" $target "*) ;; *)
      echo "$relative: $line ($layer may not include $target)"
      found=1 ;;
    esac
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z_]+/' "$file" || true)
done < <(find "$src" -type f \( -name '*.h' -o -name '*.cpp' \) -print0)

if [ "$found" -ne 0 ]; then
  echo "FAIL: includes against the layers (see docs/architecture.md)" >&2
  exit 1
fi
echo "every include follows the layers"
