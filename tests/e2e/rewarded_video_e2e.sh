#!/usr/bin/env bash
# Rewarded offers in the window: the gem shop's free-gems video watched to the
# end adds its gems with the gems-added notice; one closed early adds nothing;
# two offerwall credits show one notice. The events file holds the callbacks'
# events, one JSON line each, and no secret.
. "$(dirname "$0")/lib/window.bash" "$@"
run() { # run NAME: plays $tmp/NAME.txt in a fresh data and cloud folder
  mkdir -p "$tmp/$1"
  ( cd "$tmp/$1" && xvfb-run -a -s "-screen 0 1024x1024x24" "$game" --data-dir "$tmp/$1/data" --size 540x960 --mute \
      --random-seed 1 --script "$tmp/$1.txt" > out.txt 2> err.txt )
  local status=$?
  check "$1: exit status 0 (got $status)" test "$status" -eq 0
  [ "$status" -eq 0 ] || cat "$tmp/$1/err.txt"
}
names() { grep -o '"name":"[A-Za-z0-9_]*"' "$1" | sed 's/"name":"//; s/"$//' | tr '\n' ' '; }

# The gem balance on the map (top left), the shop's free-gems video, the
# video's close button (window pixels of a 540 x 960 window).
# A first start (privacy policy, intro tutorial), then:
{ first_start_steps; cat <<'SCRIPT'
3.0 down 105 130
3.1 up
4.0 down 270 490
4.1 up
6.0 screenshot counting.png
10.5 screenshot done.png
11.0 down 270 780
11.1 up
12.0 screenshot granted.png
12.5 quit
SCRIPT
} > "$tmp/watched.txt"
run watched
ev="$tmp/watched/data/events.jsonl"
check "watched: events file written" test -s "$ev"
if [ -s "$ev" ]; then
  check "watched: every line is a JSON object with outlet, name, parameters, time" python3 - "$ev" <<'PY'
import json, sys
for line in open(sys.argv[1]):
    o = json.loads(line)
    assert list(o)[:3] == ["outlet", "name", "parameters"] and "time" in o, line
PY
  got="$(names "$ev")"
  for e in rewarded_video_opened rewarded_show af_ad_view ad_view_rewarded rewarded_ad_completed reward_received rewarded_closed; do
    check "watched: $e sent" grep -q "\"name\":\"$e\"" "$ev"
  done
  check "watched: reward_received names Add_Gems" grep -q '"name":"reward_received","parameters":{"type":"Add_Gems"}' "$ev"
  echo "     events: $got"
fi
if [ -s "$tmp/watched/counting.png" ] && [ -s "$tmp/watched/granted.png" ]; then
  screen=$(count "$tmp/watched/counting.png" 45 265 495 545 31 51 97 6)
  bar=$(count "$tmp/watched/counting.png" 70 568 470 582 255 191 51 20)
  fullbar=$(count "$tmp/watched/done.png" 70 568 470 582 255 191 51 20)
  notice=$(count "$tmp/watched/granted.png" 337 327 453 373 37 147 76 12)
  check "counting: the video screen is drawn ($screen pixels)" test "$screen" -gt 60000
  check "counting: the progress bar has begun ($bar pixels)" test "$bar" -gt 300 -a "$bar" -lt 4000
  check "done: the progress bar is full ($fullbar pixels)" test "$fullbar" -gt 4500
  check "granted: the gems-added notice shows ($notice pixels)" test "$notice" -gt 3500
fi

# The same video closed after two seconds.
# A first start (privacy policy, intro tutorial), then:
{ first_start_steps; cat <<'SCRIPT'
3.0 down 105 130
3.1 up
4.0 down 270 490
4.1 up
6.5 down 270 780
6.6 up
13.0 screenshot later.png
13.5 quit
SCRIPT
} > "$tmp/abandoned.txt"
run abandoned
ev="$tmp/abandoned/data/events.jsonl"
check "abandoned: the video was shown" grep -q '"name":"rewarded_show"' "$ev"
check "abandoned: closed" grep -q '"name":"rewarded_closed"' "$ev"
check "abandoned: no reward_received" bash -c "! grep -q reward_received '$ev'"
check "abandoned: not completed" bash -c "! grep -q rewarded_ad_completed '$ev'"
if [ -s "$tmp/abandoned/later.png" ]; then
  notice=$(count "$tmp/abandoned/later.png" 337 327 453 373 37 147 76 12)
  check "abandoned: no gems-added notice ($notice pixels)" test "$notice" -lt 100
fi

# The offerwall: two offers (5 and 10 gems), then close.
# A first start (privacy policy, intro tutorial), then:
{ first_start_steps; cat <<'SCRIPT'
3.0 down 105 130
3.1 up
4.0 down 270 570
4.1 up
5.0 down 270 280
5.1 up
5.5 down 270 365
5.6 up
6.5 down 270 830
6.6 up
7.5 screenshot after.png
8.0 quit
SCRIPT
} > "$tmp/offerwall.txt"
run offerwall
ev="$tmp/offerwall/data/events.jsonl"
check "offerwall: 5 credited" grep -q '"name":"offerwall_gave_credits","parameters":{"amount":5}' "$ev"
check "offerwall: 10 credited" grep -q '"name":"offerwall_gave_credits","parameters":{"amount":10}' "$ev"
check "offerwall: closed" grep -q '"name":"offerwall_closed"' "$ev"
if [ -s "$tmp/offerwall/after.png" ]; then
  notice=$(count "$tmp/offerwall/after.png" 337 327 453 373 37 147 76 12)
  check "offerwall: the gems-added notice shows ($notice pixels)" test "$notice" -gt 3500
fi

# No credential: no parameter of a credential's name carries its value, and
# the attribution developer key of the build is not in the file.
devkey="$(sed -n 's/^SOL_ATTRIBUTION_DEV_KEY:STRING=//p' "$build/CMakeCache.txt")"
for d in watched abandoned offerwall; do
  check "$d: no password, token or key in the events file" python3 - "$tmp/$d/data/events.jsonl" "$devkey" <<'PY'
import json, re, sys
text = open(sys.argv[1]).read()
assert not sys.argv[2] or sys.argv[2] not in text
for line in text.splitlines():
    for k, v in json.loads(line)["parameters"].items():
        assert not re.search("password|token|secret|session", k, re.I) or v == "[withheld]", line
PY
done
exit "$fail"
