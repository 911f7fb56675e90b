#!/usr/bin/env bash
# The events file of a first start and a won level in the window: the start-up,
# tutorial and level events of the three outlets, one JSON line each, the
# first-win milestone once per outlet, and no credential.
. "$(dirname "$0")/lib/window.bash" "$@"

# Privacy, the intro tutorial, level 1 from the map (marker, then PLAY), the
# rules tutorial closed, two stock taps, Q (a developer key) wins at once.
{ first_level_steps; stock_taps; cat <<'SCRIPT'; } > "$tmp/script.txt"
8.0 key Q
12.0 quit
SCRIPT
in_window --data-dir "$tmp/data" --debug-keys --script "$tmp/script.txt" > "$tmp/out.txt" 2> "$tmp/err.txt"
status=$?
check "exit status 0 (got $status)" test "$status" -eq 0
[ "$status" -eq 0 ] || cat "$tmp/err.txt"
ev="$tmp/data/events.jsonl"
check "events file written" test -s "$ev"
devkey="$(sed -n 's/^SOL_ATTRIBUTION_DEV_KEY:STRING=//p' "$build/CMakeCache.txt")"
check "the expected lines, each once where it should be, and no credential" python3 - "$ev" "$devkey" <<'PY'
import json, re, sys
text = open(sys.argv[1]).read()
lines = [json.loads(l) for l in text.splitlines()]
def find(outlet, name):
    return [l for l in lines if l["outlet"] == outlet and l["name"] == name]
ok = True
def expect(cond, what):
    global ok
    if not cond:
        print("  missing:", what); ok = False
expect(find("analytics", "fresh_install"), "analytics fresh_install")
expect(find("analytics", "accepted_privacy_policy"), "accepted_privacy_policy")
expect(find("analytics", "intro_tutorial_complete"), "intro_tutorial_complete")
expect(find("attribution", "af_tutorial_completion"), "attribution af_tutorial_completion")
won = [l for l in lines if l["name"] in ("won_level_d1", "won_level_d3")]
expect(won and won[0]["parameters"].get("level") == "velmark_1_1", "won_level with level velmark_1_1")
expect(len(find("attribution", "first_win_in_velmark_1")) == 1, "one attribution first_win_in_velmark_1")
expect(len(find("social", "first_win_in_velmark_1")) == 1, "one social first_win_in_velmark_1")
lc = find("attribution", "level_complete")
expect(lc and lc[0]["parameters"].get("af_level") == "velmark_1_1" and lc[0]["parameters"].get("af_param_2") in ("draw_1", "draw_3"),
       "attribution level_complete of velmark_1_1 with its draw mode")
la = find("social", "fb_mobile_level_achieved")
expect(la and la[0]["parameters"].get("fb_level") == "velmark_1_1" and abs(la[0].get("value_to_sum", 0) - 0.01) < 1e-6,
       "social fb_mobile_level_achieved with 0.01")
expect(all(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}", l["time"]) for l in lines), "local times")
expect(not sys.argv[2] or sys.argv[2] not in text, "no developer key")
for l in lines:
    for k, v in l["parameters"].items():
        if re.search("password|token|secret|session", k, re.I) and v != "[withheld]":
            expect(False, "no credential in " + json.dumps(l))
sys.exit(0 if ok else 1)
PY
exit "$fail"
