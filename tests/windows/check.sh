#!/usr/bin/env bash
# The Windows program as a candidate meets it, under wine on a virtual display with openbox,
# watched and driven from outside through X (xdotool, xprop, the clipboard):
#
#   tests/windows/check.sh PLAIN_BUILD SEALED_BUILD
#
# each a build folder of tools/windows.sh from the sample sheet. Prints one line a check and
# ends with "N passed, N failed"; the status is 0 only when every check passed.
set -uo pipefail
plain=$(cd "${1:?usage: check.sh PLAIN_BUILD SEALED_BUILD}" && pwd)
sealed=$(cd "${2:?usage: check.sh PLAIN_BUILD SEALED_BUILD}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

work=$(mktemp -d)
children=()
cleanup() {
  WINEPREFIX=$work/prefix "$wineserver" -k 2>/dev/null
  for pid in "${children[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# The rows the checks type: the sample sheet's first, and one whose ID ends in X.
sheet=$root/records/data/candidates.csv
IFS=, read -r first_id first_ticket first_name first_score < <(sed -n 2p "$sheet" | tr -d '\r')
IFS=, read -r x_id x_ticket x_name x_score < <(grep -m1 'X,' "$sheet" | tr -d '\r')

title=2022年下半年澄岭教育系统部分学校公开招聘教师笔试成绩查询
notes=软件使用说明
box=工程1
message=身份证号或准考证号错误，请重新输入！
client_width=606 # 9090 × 5025 twips, at 15 twips a pixel
client_height=335
# Under wine the window's X window is its Windows frame, which for a fixed dialog frame is
# 3 pixels on each side below a 19-pixel caption. Qt counts Windows 10's invisible resize
# borders (4 pixels here) out of the frame left, right and below, although wine draws none:
# Qt's frame, which the program centres and docks to, lies that far inside the X window.
frame_side=3
frame_top=$((3 + 19))
invisible=4

passed=0
failed=0
check() {
  local name=$1
  shift
  if "$@"; then
    echo "ok - $name"
    passed=$((passed + 1))
  else
    echo "not ok - $name"
    failed=$((failed + 1))
  fi
}
# until SECONDS COMMAND...: true as soon as COMMAND is, false when the time is up.
until_true() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -ge $end ] && return 1
    sleep 0.1
  done
}

# The display, its window manager and a wine prefix of this run alone; the office's build
# below runs in the user's own home, where the cross Qt is cached.
user_home=$HOME
export HOME=$work/home WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko to offer, and no menu entries or file types written into the desktop.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# The test command's offscreen platform is not one the Windows program has.
unset WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$HOME"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
children+=($!)
until_true 10 test -s "$work/display" || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$work/display")
openbox >/dev/null 2>&1 &
children+=($!)
until_true 10 xprop -root _NET_SUPPORTING_WM_CHECK >/dev/null 2>&1 || { echo "openbox did not start"; exit 1; }
# wine's first start in a new prefix takes its time; the checks below are bounded without it.
# Undecorated, wine draws each window's Windows frame itself, as Windows would.
{ timeout 240 "$wine" wineboot -i &&
    timeout 60 "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f &&
    timeout 60 "$wineserver" -w; } >"$work/prefix.log" 2>&1 ||
  { echo "the wine prefix could not be made:"; cat "$work/prefix.log"; exit 1; }

# --- Helpers on the program's windows -------------------------------------------------------

start() {
  rm -f "$work/status"
  ("$wine" "$1" >>"$work/program.log" 2>&1; echo $? >"$work/status") &
}
ended_with() { [ -s "$work/status" ] && [ "$(cat "$work/status")" = "$1" ]; }
window() { xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1; }
shown() { [ -n "$(window "$1")" ]; }
gone() { ! shown "$1"; }
# geometry WINDOW: sets x y w h, the window's rectangle on the screen.
geometry() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  x=$X y=$Y w=$WIDTH h=$HEIGHT
}
# Qt's frame of the query window: qx qy qw qh.
qt_frame() {
  geometry "$query"
  qx=$((x + invisible)) qy=$y qw=$((w - 2 * invisible)) qh=$((h - invisible))
}
# click LEFT TOP WIDTH HEIGHT: the middle of a control, given in twips of the client area.
click() {
  geometry "$query"
  xdotool mousemove --sync $((x + frame_side + ($1 + $3 / 2) / 15)) \
    $((y + frame_top + ($2 + $4 / 2) / 15)) click 1
}
id_box() { click 3480 1320 3615 495; }
ticket_box() { click 3480 1920 3615 495; }
name_box() { click 3480 2520 3615 495; }
score_box() { click 3480 3120 3615 495; }
confirm() { click 2760 2880 3255 615; }
continue_query() { click 1680 3960 2295 615; }
exit_button() { click 5040 3960 2295 615; }
notes_button() { click 8760 1560 330 1575; } # the part of it inside the window
type_into() { "$1"; xdotool type --delay 10 "$2"; }

clipboard() { timeout 3 xclip -o -selection clipboard 2>/dev/null; }
clipboard_is_not() { [ "$(clipboard)" != "$1" ]; }
# copy KEYS...: what the focused window puts on the clipboard for the keys, or nothing.
copied() {
  local sentinel="nothing copied $RANDOM"
  printf %s "$sentinel" | xclip -selection clipboard -i
  xdotool key "$@"
  until_true 3 clipboard_is_not "$sentinel" && clipboard
}
# The text of the box the function names, as the box itself copies it.
text_of() { "$1"; copied ctrl+a ctrl+c; }
# Whether the box is empty: typed into, it then holds only what was typed.
empty() {
  "$1"
  xdotool type "#"
  [ "$(copied ctrl+a ctrl+c)" = "#" ] && xdotool key BackSpace
}

query_started() {
  until_true 20 shown "$title" && query=$(window "$title")
}
query_titled() { [ "$(xprop -id "$query" -notype _NET_WM_NAME)" = "_NET_WM_NAME = \"$title\"" ]; }
client_sized() {
  geometry "$query"
  [ $w -eq $((client_width + 2 * frame_side)) ] &&
    [ $h -eq $((client_height + frame_top + frame_side)) ]
}
centred() {
  qt_frame
  local screen_w screen_h
  read -r screen_w screen_h < <(xdotool getdisplaygeometry)
  [ $((2 * qx + qw - screen_w)) -ge -1 ] && [ $((2 * qx + qw - screen_w)) -le 1 ] &&
    [ $((2 * qy + qh - screen_h)) -ge -1 ] && [ $((2 * qy + qh - screen_h)) -le 1 ]
}
# wine tells the window manager what the Windows frame offers: moving and closing, no
# minimising, maximising or resizing.
frame_offers_move_and_close_only() {
  local hints
  hints=$(xprop -id "$query" _MOTIF_WM_HINTS)
  [[ $hints =~ =\ 0x[0-9a-f]+,\ 0x24, ]]
}
# Every pixel of the window's icons red or yellow, opaque.
icon_is_red_on_yellow() {
  xprop -id "$query" -notype 32c _NET_WM_ICON | tr -d ' ' | cut -d= -f2 | tr , '\n' >"$work/icon"
  python3 - "$work/icon" <<'EOF'
import sys
values = [int(v) for v in open(sys.argv[1]).read().split()]
i, images, ok = 0, 0, bool(values)
while i + 2 <= len(values):
    w, h = values[i], values[i + 1]
    pixels = values[i + 2:i + 2 + w * h]
    ok = ok and len(pixels) == w * h and set(pixels) <= {0xFFFF0000, 0xFFFFFF00}
    images, i = images + 1, i + 2 + w * h
sys.exit(0 if ok and images > 0 else 1)
EOF
}
in_taskbar() { xprop -root _NET_CLIENT_LIST | grep -qw "$(printf '0x%x' "$1")"; }
not_in_taskbar() { ! in_taskbar "$1"; }
query_active() { [ "$(xdotool getactivewindow)" = "$query" ]; }
docked() {
  local notes_window
  notes_window=$(window "$notes")
  [ -n "$notes_window" ] || return 1
  qt_frame
  geometry "$notes_window"
  [ $x -eq $((qx + qw)) ] && [ $y -eq $qy ] && [ $h -eq $qh ] && [ $((2 * w - qw)) -ge -1 ] &&
    [ $((2 * w - qw)) -le 1 ]
}
docked_at() {
  geometry "$query"
  [ $x -eq $1 ] && [ $y -eq $2 ] && docked
}
box_says() {
  local said expected
  xdotool windowactivate --sync "$(window "$box")"
  said=$(copied ctrl+c)
  expected=$(printf -- '---------------------------\n%s\n---------------------------\n%s\n---------------------------\n%s   \n---------------------------' "$box" "$message" 确定)
  [ "$said" = "$expected" ]
}
shows() { [ "$(text_of "$1")" = "$2" ]; }
screenshot() {
  if command -v import >/dev/null && [ -n "${SCREENSHOTS:-}" ]; then
    mkdir -p "$SCREENSHOTS" && import -window root "$SCREENSHOTS/$1.png"
  fi
}
# query ID TICKET: typed in and confirmed.
query() {
  type_into id_box "$1"
  type_into ticket_box "$2"
  confirm
}
miss_answered() {
  query "$@"
  until_true 5 shown "$box" && box_says && screenshot message && xdotool key Return &&
    until_true 5 gone "$box" && empty id_box && empty ticket_box
}
hit_shows() {
  query "$1" "$2"
  until_true 5 shows name_box "$3" && shows score_box "$4"
}
closed_with_alt_f4() {
  xdotool windowactivate --sync "$query" key alt+F4 && until_true 10 ended_with 0
}

# --- The portable folder ----------------------------------------------------------------------

# Unzipped where a candidate might: a folder with spaces and Chinese in its name.
folder=$work/"U 盘"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$(ls "$plain"/score-query-*-windows-x64.zip)")
program=$(ls "$folder"/*/score-query.exe)

start "$program"
check "the program starts from the unzipped folder" query_started
[ -n "${query:-}" ] || { echo "$passed passed, $((failed + 1)) failed"; exit 1; }
screenshot input
check "its title" query_titled
check "its client area is 9090 by 5025 twips" client_sized
check "it stands in the middle of the screen" centred
check "its frame offers no minimise, maximise or resize" frame_offers_move_and_close_only
check "its icon is red on yellow" until_true 3 icon_is_red_on_yellow
check "it has a taskbar button" in_taskbar "$query"

notes_button
check "软件使用说明 docks the notes at its right edge" until_true 3 docked
check "the notes are shown without being activated" query_active
check "the notes have no taskbar button" not_in_taskbar "$(window "$notes")"
timeout 5 xdotool windowmove --sync "$query" 100 150
check "the notes follow a move" until_true 3 docked_at 100 150

check "a lowercase x is answered by 工程1 with 确定, and both boxes are emptied" \
  miss_answered "${x_id%X}x" "$x_ticket"
check "a hit shows the name and the score" hit_shows "$x_id" "$x_ticket" "$x_name" "$x_score"
screenshot both-windows
notes_button
check "软件使用说明 hides the notes again" until_true 3 gone "$notes"
screenshot result
continue_query
check "after 继续查询 the next query finds its candidate" \
  hit_shows "$first_id" "$first_ticket" "$first_name" "$first_score"
exit_button
check "退    出 ends the program with status 0" until_true 10 ended_with 0
check "and both windows with it" gone "$title"

# --- The installer ----------------------------------------------------------------------------

user_folder=$WINEPREFIX/drive_c/users/$(id -un)
installed=$user_folder/AppData/Local/Programs/score-query
shortcut="$user_folder/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/教师笔试成绩查询.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\score-query'
registered() { timeout 20 "$wine" reg query "$uninstall_key" >/dev/null 2>&1; }
unregistered() { ! registered; }
same_files() {
  diff <(cd "$1" && find . -type f | sort) <(cd "$2" && find . -type f ! -name uninstall.exe | sort) >/dev/null
}
silent_install() { timeout 60 "$wine" "$(ls "$plain"/score-query-*-setup.exe)" /S; }
check "the installer runs silently" silent_install
check "it installs the folder's files and an uninstaller for the user" \
  same_files "$(dirname "$program")" "$installed"
check "with an uninstaller" test -f "$installed/uninstall.exe"
check "a Start menu entry 教师笔试成绩查询" test -f "$shortcut"
check "and an entry in Apps & features" registered
start "$installed/score-query.exe"
check "the installed program starts" query_started
check "and ends with status 0 when closed" closed_with_alt_f4
# The uninstaller runs on from a copy of itself once the one started has returned: done only
# when wine has no program left.
uninstall() { timeout 60 "$wine" "$installed/uninstall.exe" /S && timeout 60 "$wineserver" -w; }
check "the uninstaller runs silently" uninstall
check "it removes the program" test ! -e "$installed"
check "the Start menu entry" test ! -e "$shortcut"
check "and the entry in Apps & features" unregistered

# --- The sealed build -------------------------------------------------------------------------

sealed_folder=$work/sealed
mkdir -p "$sealed_folder"
(cd "$sealed_folder" && cmake -E tar xf "$(ls "$sealed"/score-query-*-windows-x64.zip)")
start "$(ls "$sealed_folder"/*/score-query.exe)"
check "the sealed program starts" query_started
check "it finds a candidate by both numbers" \
  hit_shows "$first_id" "$first_ticket" "$first_name" "$first_score"
continue_query
check "and answers another's ticket with 工程1" miss_answered "$first_id" "$x_ticket"
check "it ends with status 0 when closed" closed_with_alt_f4
# As UTF-16, the form the table's texts take in the program.
holds() {
  python3 -c 'import sys; sys.exit(sys.argv[2].encode("utf-16-le") not in open(sys.argv[1], "rb").read())' "$@"
}
lacks() { ! holds "$@"; }
check "the plain program holds the ID-card numbers" holds "$program" "$first_id"
check "the sealed one none of them" lacks "$(ls "$sealed_folder"/*/score-query.exe)" "$first_id"

# --- The resources of the .exe ----------------------------------------------------------------

same_icon() {
  mkdir -p "$work/icon-exe" "$work/icon-built"
  wrestool -x -t 14 "$program" >"$work/icon-exe/score-query.ico" &&
    cp "$plain/toolkit/icons/score-query.ico" "$work/icon-built/" &&
    icotool -x -o "$work/icon-exe" "$work/icon-exe/score-query.ico" &&
    icotool -x -o "$work/icon-built" "$work/icon-built/score-query.ico" &&
    diff -r "$work/icon-exe" "$work/icon-built" -x '*.ico' >/dev/null &&
    [ "$(ls "$work/icon-built"/*.png | wc -l)" -eq 7 ]
}
check "the .exe's icon is the one drawn for it, in 7 sizes" same_icon
described() {
  wrestool -x --raw -t 16 "$program" >"$work/version" && holds "$work/version" 教师笔试成绩查询
}
check "and its description 教师笔试成绩查询" described

# --- A refused sheet, last, since it takes the program out of the plain build folder ----------

printf '%s\n' 身份证号,准考证号,姓名,成绩 110101199001010015,20240000001,考生甲,78.5 \
  110101199001010015,20240000002,考生乙,缺考 >"$work/refused.csv"
refused_makes_nothing() {
  ! HOME=$user_home "$root/tools/windows.sh" -B "$plain" -DCANDIDATE_DATA="$work/refused.csv" \
    >"$work/refused.log" 2>&1 &&
    grep -q 'error: duplicate 身份证号' "$work/refused.log" &&
    ! ls "$plain"/score-query-*-windows-x64.zip "$plain"/score-query-*-setup.exe \
      "$plain/windows-package" "$plain/app/score-query.exe" >/dev/null 2>&1
}
check "a refused sheet leaves neither the zip nor the installer" refused_makes_nothing

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
