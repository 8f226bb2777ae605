#!/usr/bin/env bash
# Remakes the README's pictures from the real program, on a 1280 x 1024 Xvfb
# screen with no window manager, under a Russian locale: the windows after a
# default run, then the oscilloscope after a run with a longer step, with the
# exact solution, the legend and the cursors switched on from its menu, then
# the study window's three views.
# Needs: xvfb, xauth, xdotool, imagemagick. Run from the top of the tree after
# ./build.sh run or ./build.sh test has built build/default.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${DISPLAY:-}" ] || [ "${1:-}" != --inside ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" --inside
fi

LC_ALL=ru_RU.UTF-8 LANG=ru_RU.UTF-8 ./build/default/app/zorvek &
program=$!
trap 'kill $program 2>/dev/null || true' EXIT
main=$(xdotool search --sync --name '^Zorvek v\.[0-9.]+$' | head -1)
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 340)) $((Y + 348)) click 1 # the oscilloscope button
sleep 1
xdotool mousemove $((X + 108)) $((Y + 360)) click 1 # the run key
sleep 1
xdotool mousemove 640 500
sleep 0.3
import -window root /tmp/zorvek-screen.png
convert /tmp/zorvek-screen.png -crop "647x406+$X+$Y" +repage docs/main-window.png
convert /tmp/zorvek-screen.png -crop "517x323+763+0" +repage docs/oscilloscope.png

xdotool mousemove $((X + 536)) $((Y + 50)) click --repeat 3 1 # the step box
xdotool type 5000
sleep 0.3
xdotool mousemove $((X + 108)) $((Y + 360)) click 1
sleep 1
# The oscilloscope's menu, opened under the pointer: the exact solution,
# the legend, the cursors, each item this far below the menu's top.
for item in 10 78 100; do
    xdotool mousemove 963 120 click 3
    sleep 0.5
    xdotool mousemove 1023 $((120 + item)) click 1
    sleep 0.5
done
xdotool mousemove 640 500
sleep 0.3
import -window root /tmp/zorvek-screen.png
convert /tmp/zorvek-screen.png -crop "517x323+763+0" +repage docs/oscilloscope-overlays.png

# The study window from the schematic's menu, its second item, the
# oscilloscope switched off, 1000 x 700 at the top; the run held, rk4 chosen
# and the cursors on; the slider five times the box's step, where the complex
# pair leaves Euler's region. The keys go to the window under the pointer.
xdotool mousemove 1247 41 click 1 # the oscilloscope's off button
sleep 0.5
xdotool mousemove $((X + 100)) $((Y + 300)) click 3
sleep 0.5
xdotool key Down Down Return
sleep 2
# Found by its title as xdotool prints it: its search misses names beyond Latin-1.
study=""
for window in $(xdotool search --onlyvisible --pid $program); do
    [ "$(xdotool getwindowname "$window")" = "Исследование" ] && study=$window
done
xdotool windowmove "$study" 270 0 windowsize "$study" 1000 700
sleep 1
xdotool mousemove 1200 690
xdotool key ctrl+m
sleep 0.3
xdotool key alt+Cyrillic_em End
sleep 2
xdotool key alt+Cyrillic_er
shoot() {
    sleep 0.5
    eval "$(xdotool getwindowgeometry --shell "$study")"
    import -window root /tmp/zorvek-screen.png
    convert /tmp/zorvek-screen.png -crop "${WIDTH}x${HEIGHT}+$X+$Y" +repage "$1"
}
shoot docs/study-response.png
xdotool key ctrl+Tab
sleep 3
shoot docs/study-error.png
xdotool key ctrl+Tab
sleep 0.5
xdotool key alt+Cyrillic_sha Right Right Right Right Right Right Right Right Right Right Right Right Right Right
shoot docs/study-region.png
rm -f /tmp/zorvek-screen.png
