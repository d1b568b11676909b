# Starts the program (first argument) on the bundle data folder $2 under the
# X server this runs in, and waits until a window titled "Tarnwick cannot
# start" shows (10 s at most); the program, held by that window, is then
# ended. Its output goes to $3, the server's windows to $3.windows and, when
# $4 names the server's screen file (Xvfb -fbdir), a copy of it taken while
# the window shows to $3.xwd. Exit 0
# when the window showed, 1 when it did not (the program ended or stalled
# without it).
export TARNWICK_DATA="$2"
"$1" --fixed-step > "$3" 2>&1 &
pid=$!
found=
i=0
while [ $i -lt 100 ]; do
  if xwininfo -root -tree 2>/dev/null | grep -q '"Tarnwick cannot start"'; then
    found=1
    sleep 0.5  # drawn, for a picture of the server's screen
    [ -n "$4" ] && cp "$4" "$3.xwd"
    break
  fi
  kill -0 $pid 2>/dev/null || break
  sleep 0.1
  i=$((i + 1))
done
xwininfo -root -tree > "$3.windows" 2>&1
kill -9 $pid 2>/dev/null
wait $pid 2>/dev/null
[ -n "$found" ]
