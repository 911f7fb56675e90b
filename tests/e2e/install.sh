#!/usr/bin/env bash
# The programs installed under a fresh prefix run from there: the seed list
# and the other resources come from the prefix, and no path of the source or
# build tree is built into them.
set -u
build="$(cd "${1:?usage: install.sh BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="$(cd "$here/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { # check DESCRIPTION CONDITION...
  local what="$1"; shift
  if "$@"; then echo "ok   $what"; else echo "FAIL $what"; fail=1; fi
}

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" > "$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; echo "FAIL install"; exit 1; }
check "the seed list is installed" cmp -s "$prefix/share/solitaire/resources/draw3wins" "$source_dir/resources/draw3wins"
for tool in deal savetool selfplay solve; do
  check "$tool is installed" test -x "$prefix/bin/$tool"
done
# (Debug information names the sources; the program's own data must not.)
# A debug or sanitizer build keeps source names for its assertions and
# reports, so only a release build is checked.
if grep -qE '^CMAKE_BUILD_TYPE:STRING=(Release|RelWithDebInfo|MinSizeRel)$' "$build/CMakeCache.txt" &&
   ! grep -q '^SOL_SANITIZE:BOOL=ON$' "$build/CMakeCache.txt"; then
  for program in "$prefix"/bin/*; do
    objcopy --strip-debug "$program" "$tmp/stripped"
    check "$(basename "$program") names no source or build folder" \
      bash -c '! grep -qaF -e "$1" -e "$2" "$3"' _ "$source_dir" "$build" "$tmp/stripped"
  done
fi

# Moved elsewhere, the tree still works: nothing points back at the prefix.
mv "$prefix" "$tmp/moved"
prefix="$tmp/moved"
check "deal runs from the installed tree" bash -c '"$1" 7 | grep -q "^PileTable7:"' _ "$prefix/bin/deal"
"$build/apps/selfplay/selfplay" --from 0 --seeds 40 > "$tmp/built.txt" 2>/dev/null
"$prefix/bin/selfplay" --from 0 --seeds 40 > "$tmp/installed.txt" 2>/dev/null
check "installed selfplay plays what the built one plays" cmp -s "$tmp/built.txt" "$tmp/installed.txt"

# The game itself: started from the prefix with the resources it needs.
game="$prefix/bin/solitaire"
if [ -x "$game" ] && command -v xvfb-run > /dev/null; then
  export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"
  xvfb-run -a -s "-screen 0 640x1024x24" "$game" --data-dir "$tmp/data" --size 540x960 --frames 3 --mute --verbose \
    > "$tmp/game.out" 2> "$tmp/game.err"
  rc=$?
  check "the installed game exits cleanly" test "$rc" -eq 0
  check "the installed game found its seed list" bash -c '! grep -q "draw3wins missing" "$1"' _ "$tmp/game.err"
  # Without its resources the same program says so: the check above can fail.
  mv "$prefix/share/solitaire/resources" "$tmp/hidden"
  xvfb-run -a -s "-screen 0 640x1024x24" "$game" --data-dir "$tmp/data2" --size 540x960 --frames 3 --mute --verbose \
    > /dev/null 2> "$tmp/game2.err"
  check "without resources the game reports the missing seed list" grep -q "draw3wins missing" "$tmp/game2.err"
else
  echo "no window build or no xvfb-run: the game itself not run"
fi
exit $fail
