#!/usr/bin/env bash
# The desktop install and the Debian package: `cmake --install` puts the
# menu entry, the icons and the AppStream metadata in place and both pass
# their validators; the package built by CPack declares its dependencies,
# and unpacked with dpkg -x the game answers --help and makes a scripted
# first start from the unpacked tree. Without the tools it is skipped
# (exit 77, counted as skipped).
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli xvfb-run python3; do
  command -v "$tool" > /dev/null || { echo "skipped: $tool is missing (scripts/install-deps.sh installs it)"; exit 77; }
done
[ -x "${1:?usage: package.sh BUILD_DIR}/apps/solitaire/solitaire" ] || { echo "skipped: no window build"; exit 77; }
. "$(dirname "$0")/lib/window.bash" "$@"
id=net.velmark.Solitaire

prefix="$tmp/prefix"
cmake --install "$build" --prefix "$prefix" > "$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; echo "FAIL install"; exit 1; }
desktop="$prefix/share/applications/$id.desktop"
check "the menu entry is installed" test -s "$desktop"
check "desktop-file-validate passes" desktop-file-validate "$desktop"
check "the entry opens solitaire:// links" grep -qx "MimeType=x-scheme-handler/solitaire;" "$desktop"
check "the entry passes the link on" grep -qx "Exec=solitaire %u" "$desktop"
check "appstreamcli validate passes" appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml"
for size in 16 24 32 48 64 128 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  read -r w h _ < <(python3 "$here/png_check.py" stats "$png" 2> /dev/null || echo "0 0 0")
  check "the ${size} px icon is ${size} x ${size} (got ${w}x${h})" test "$w" -eq "$size" -a "$h" -eq "$size"
done

# The package, built from the same build folder into a folder of its own.
( cd "$tmp" && cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/pkg" > "$tmp/cpack.log" 2>&1 )
deb=$(ls "$tmp"/pkg/*.deb 2> /dev/null | head -1)
check "cpack built a package" test -n "$deb"
[ -n "$deb" ] || { cat "$tmp/cpack.log"; exit 1; }
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libsdl2 libsdl2-ttf libsdl2-mixer libsqlite3 libsodium fonts-dejavu-core; do
  check "it depends on $lib" grep -q "$lib" <<< "$depends"
done
root="$tmp/root"
dpkg -x "$deb" "$root"
game="$root/usr/bin/solitaire"
check "the game is in usr/bin" test -x "$game"
check "its menu entry is in the package" test -s "$root/usr/share/applications/$id.desktop"
check "its seed list is in the package" test -s "$root/usr/share/solitaire/resources/draw3wins"
"$game" --help > "$tmp/help.txt" 2>&1
check "the unpacked game answers --help" grep -q "^usage: solitaire" "$tmp/help.txt"

# A first start: the privacy policy accepted, the intro paged through, a
# tap on the stock; the unpacked tree's resources found, a card drawn.
{ first_start_steps; printf '%s\n' '2.00 key escape' '3.00 wdown 150 200' '3.10 up' '4.00 quit'; } > "$tmp/script.txt"
( cd "$tmp" && xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --data-dir "$tmp/data" --size 540x960 --seed 0 --mute --verbose \
    --script "$tmp/script.txt" --dump-table > "$tmp/out.txt" 2> "$tmp/err.txt" )
rc=$?
check "the unpacked game's first start ends cleanly (got $rc)" test "$rc" -eq 0
check "it found its seed list" bash -c '! grep -q "draw3wins missing" "$1"' _ "$tmp/err.txt"
check "the consent was kept" python3 -c 'import sqlite3,sys; r=sqlite3.connect(sys.argv[1]).execute("select ival from prefs where key=?", ("accepted_privacy_policy",)).fetchone(); sys.exit(0 if r and r[0] == 6 else 1)' "$tmp/data/settings.db"
check "a card was drawn from the stock" grep -qx "PileWaste: 5c" "$tmp/out.txt"
[ "$fail" -eq 0 ] || { tail -20 "$tmp/err.txt"; cat "$tmp/cpack.log"; }
exit $fail
