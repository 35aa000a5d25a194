#!/usr/bin/env bash
# Fails when any C++ source in src, tests or bench differs from what the repo's
# .clang-format makes of it, naming each such file; prints the command that puts
# them in order. The style needs clang-format 14: other versions format some
# constructs differently, so a missing 14 skips the check rather than misjudge.
#   check_format.sh REPO_ROOT CLANG_FORMAT
set -euo pipefail
root="${1:?usage: check_format.sh REPO_ROOT CLANG_FORMAT}"
clang_format="${2:-}"

# Exit code 77 is what ctest reports as skipped (SKIP_RETURN_CODE in tests/CMakeLists.txt).
if [[ -z "$clang_format" || ! -x "$clang_format" ]]; then
  echo "clang-format 14 is not installed (scripts/deps.sh installs it): the format is not checked" >&2
  exit 77
fi
if ! "$clang_format" --version | grep -q "version 14\."; then
  echo "$clang_format is not version 14 ($("$clang_format" --version)): the format is not checked" >&2
  exit 77
fi

cd "$root"
# The files of the checkout when there is one, else every file on disk (an unpacked tarball).
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files --cached --others --exclude-standard -- \
    'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp')
else
  mapfile -t files < <(find src tests bench -type f \( -name '*.h' -o -name '*.cpp' \) | sort)
fi

# Many files to one clang-format run, a few runs side by side; each complaint
# starts with "FILE:LINE:COLUMN: error:", so the file names are read from there.
mapfile -t unformatted < <(printf '%s\0' "${files[@]}" |
  xargs -0 -n 64 -P 4 "$clang_format" --dry-run --Werror 2>&1 |
  sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)

if ((${#unformatted[@]} > 0)); then
  echo "${#unformatted[@]} of ${#files[@]} files are not formatted:" >&2
  printf '  %s\n' "${unformatted[@]}" >&2
  echo "Put them in order with: $clang_format -i ${unformatted[*]}" >&2
  exit 1
fi
echo "all ${#files[@]} files are formatted"
