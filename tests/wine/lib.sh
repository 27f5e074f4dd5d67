# shellcheck shell=bash
# The smoke-test vocabulary: what a case in cases.sh may call. Sourced by
# run_case.sh, which has already given the case its own Wine prefix (so its
# own APPDATA, mutex and pipe namespace) and X display.
#
# Set by run_case.sh: QV_BIN (the Windows programs), CASE_DIR (the case's
# folder: prefix, logs), WINEPREFIX, DISPLAY.
# Exit codes land in LAST_CODE; every expect_* and wait_* fails the case.

TRAY_CLASS=QVNTrayWindowClass
INSTANCE_MUTEX=com_fenwold_quorvane
READY_TIMEOUT_MS=20000
EXIT_TIMEOUT_S=30

fail() {
    echo "FAIL: $*" >&2
    local log
    for log in "$CASE_DIR"/*.log; do
        [ -s "$log" ] || continue
        echo "--- $(basename "$log") (last lines)" >&2
        tail -n 20 "$log" >&2
    done
    exit 1
}

# wine_run LOGNAME EXE ARGS...: runs one of our programs to its end; its exit
# code lands in LAST_CODE, its output in CASE_DIR/LOGNAME.log.
wine_run() {
    local log=$1 exe=$2
    shift 2
    LAST_CODE=0
    timeout "$EXIT_TIMEOUT_S" wine "$QV_BIN/$exe" "$@" >>"$CASE_DIR/$log.log" 2>&1 || LAST_CODE=$?
    [ "$LAST_CODE" -ne 124 ] || fail "$exe $* did not end within ${EXIT_TIMEOUT_S}s"
}

# wine_start LOGNAME EXE ARGS...: starts one of our programs in the
# background; its process id lands in LAST_PID.
wine_start() {
    local log=$1 exe=$2
    shift 2
    wine "$QV_BIN/$exe" "$@" >>"$CASE_DIR/$log.log" 2>&1 &
    LAST_PID=$!
}

# start_primary SWITCHES...: starts the first Quorvane; PRIMARY_PID.
start_primary() {
    wine_start primary Quorvane.exe "$@"
    PRIMARY_PID=$LAST_PID
}

# run_instance SWITCHES...: runs a further Quorvane to its end; LAST_CODE.
run_instance() { wine_run instance Quorvane.exe "$@"; }

# send_pipe COMMAND: hands COMMAND to the running Quorvane; LAST_CODE.
send_pipe() { wine_run qvpipe qvpipe.exe "$1"; }

# probe ARGS...: runs qvprobe (see probes/qvprobe.cpp); LAST_CODE.
probe() { wine_run qvprobe qvprobe.exe "$@"; }

# wait_window CLASS [MS]: waits until a window of CLASS exists.
wait_window() {
    probe window "$1" "${2:-$READY_TIMEOUT_MS}"
    [ "$LAST_CODE" -eq 0 ] || fail "no window of class $1"
}

# wait_ready: waits until the primary has its tray window and its pipe.
wait_ready() {
    wait_window "$TRAY_CLASS"
    probe pipe "$READY_TIMEOUT_MS"
    [ "$LAST_CODE" -eq 0 ] || fail "the pipe never awaited a client"
}

# wake_primary: posts a message to the primary's tray window, so that its main
# loop looks at its exit flag.
wake_primary() {
    probe post "$TRAY_CLASS"
    [ "$LAST_CODE" -eq 0 ] || fail "could not post to the tray window"
}

# poll_until SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds
# (status 0) or SECONDS pass (status 1).
poll_until() {
    local limit=$(($1 * 10)) i
    shift
    for ((i = 0; i < limit; i++)); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

process_gone() { ! kill -0 "$1" 2>/dev/null; }

# maps_library PID NAME: the process has the library NAME (e.g. comctl32.dll)
# mapped.
maps_library() { grep -qiF "/$2" "/proc/$1/maps"; }

# Resident anonymous memory a started program stays below: Wine's own part
# and a tray program's are about 3.5 MB, a thread stack left written over
# is 1 MB more.
MOST_RESIDENT_ANONYMOUS_KB=8192

# wait_exit PID [SECONDS]: waits for PID to end; its exit code lands in
# LAST_CODE.
wait_exit() {
    local seconds=${2:-$EXIT_TIMEOUT_S}
    poll_until "$seconds" process_gone "$1" || fail "process $1 still runs after ${seconds}s"
    LAST_CODE=0
    wait "$1" || LAST_CODE=$?
}

expect_code() {
    local actual=$1 expected=$2 what=$3
    [ "$actual" -eq "$expected" ] || fail "$what: exit code $actual, expected $expected"
}

expect_running() {
    kill -0 "$1" 2>/dev/null || fail "$2: the process has ended"
}

expect_no_file() { [ ! -e "$1" ] || fail "$1 is still there"; }

# appdata_dir: the Unix path of the program's folder, APPDATA\Quorvane.
appdata_dir() {
    echo "$WINEPREFIX/drive_c/users/$(id -un)/AppData/Roaming/Quorvane"
}

# log_count TEXT: how many lines of the program's logfile.txt hold TEXT.
log_count() {
    tr -d '\r' <"$(appdata_dir)/logfile.txt" 2>/dev/null | grep -c -F -- "$1" || true
}

logged() { [ "$(log_count "$1")" -gt 0 ]; }

# wait_log TEXT [SECONDS]: waits until the program has logged TEXT.
wait_log() {
    poll_until "${2:-$EXIT_TIMEOUT_S}" logged "$1" || fail "the program never logged \"$1\""
}

# write_config TEXT: writes CONFIG.ini with Windows line ends.
write_config() {
    mkdir -p "$(appdata_dir)"
    printf '%s\n' "$1" | sed 's/$/\r/' >"$(appdata_dir)/CONFIG.ini"
}

# ---- Shown windows, real input and Wine's traces ------------------------------

# With no system tray on the X side (the window manager has no panel), Wine
# shows the tray icons in a window of its own, shown once some program has
# added an icon.
WINE_TRAY_CLASS=__winex11_standalone_tray

# wait_shown CLASS [MS]: waits until a window of CLASS is shown.
wait_shown() {
    probe visible "$1" "${2:-$READY_TIMEOUT_MS}"
    [ "$LAST_CODE" -eq 0 ] || fail "no window of class $1 is shown"
}

not_shown() {
    probe visible "$1" 0
    [ "$LAST_CODE" -ne 0 ]
}

# wait_not_shown CLASS: waits until no window of CLASS is shown.
wait_not_shown() {
    poll_until 10 not_shown "$1" || fail "a window of class $1 is still shown"
}

not_there() {
    probe window "$1" 0
    [ "$LAST_CODE" -ne 0 ]
}

# wait_gone CLASS: waits until no window of CLASS exists.
wait_gone() {
    poll_until 10 not_there "$1" || fail "a window of class $1 is still there"
}

# expect_not_shown CLASS WHAT: no window of CLASS is shown now.
expect_not_shown() {
    probe visible "$1" 0
    [ "$LAST_CODE" -ne 0 ] || fail "$2: a window of class $1 is shown"
}

# x_window TITLE: the X window of the shown Wine window titled TITLE.
x_window() {
    poll_until 10 xdotool search --onlyvisible --name "^$1\$" >/dev/null || fail "no shown X window titled $1"
    xdotool search --onlyvisible --name "^$1\$" | head -n1
}

# output_has LOGNAME TEXT: a program of the case has printed TEXT.
output_has() { tr -d '\r' 2>/dev/null <"$CASE_DIR/$1.log" | grep -q -F -- "$2"; }

wait_output() {
    poll_until 10 output_has "$1" "$2" || fail "$1 never printed \"$2\""
}

# start_primary_traced CHANNELS SWITCHES...: start_primary with Wine's trace
# CHANNELS on (e.g. +hook), written among the primary's output.
start_primary_traced() {
    local channels=$1
    shift
    WINEDEBUG=$channels start_primary "$@"
}

# traced PATTERN: the primary's trace has a line matching PATTERN (extended
# regular expression).
traced() { grep -q -E -- "$1" "$CASE_DIR/primary.log"; }

# wait_traced PATTERN WHAT: waits until the primary's trace shows PATTERN.
wait_traced() {
    poll_until 10 traced "$1" || fail "$2: never in Wine's trace of the primary"
}

# received_raw_input USAGE: a window registered for raw input of USAGE on the
# generic desktop page (0x2 mouse, 0x6 keyboard) has retrieved a WM_INPUT.
# Needs the channels +rawinput and +msg.
received_raw_input() {
    local window
    while read -r window; do
        traced "msg ff \(WM_INPUT\) hwnd $window " && return 0
    done < <(sed -n -E "s/.*: page 0x1, usage $1, flags 0x[0-9a-f]+, target (0x[0-9a-f]+)\.\$/\1/p" \
        "$CASE_DIR/primary.log" | sort -u)
    return 1
}

# expect_no_crash: no program of the case has crashed: Wine reports an
# unhandled exception in the program's output and shows its crash dialog.
expect_no_crash() {
    local log
    for log in "$CASE_DIR"/*.log; do
        ! grep -E -m1 'wine: Unhandled|Unhandled exception' "$log" || fail "a crash, in $(basename "$log")"
    done
    ! xdotool search --name '^Program Error$' >/dev/null || fail "Wine's crash dialog is shown"
}

# ---- Activation, focus and clicks ---------------------------------------------

FOREIGN_TITLE="Quorvane smoke foreign window"
MENU_CLASS="#32768"

# focus_probe ARGS...: runs qvfocus (see probes/qvfocus.cpp); LAST_CODE.
focus_probe() { wine_run qvfocus qvfocus.exe "$@"; }

# start_foreign: a window of another program comes to the front; it notes in
# CASE_DIR/foreign.log every window that takes the foreground from it and
# every loss of its keyboard focus.
start_foreign() {
    wine_start foreign qvfocus.exe foreign "$FOREIGN_TITLE" 150000
    FOREIGN_PID=$LAST_PID
    wait_output foreign front
}

foreign_notes() { tr -d '\r' <"$CASE_DIR/foreign.log" | grep -E '^(foreground|focus) ' || true; }

# start_topmost_foreign: start_foreign, with the window in the topmost band
# (as some programs have theirs), where the settings window is too.
start_topmost_foreign() {
    wine_start foreign qvfocus.exe foreign "$FOREIGN_TITLE" 150000 topmost
    FOREIGN_PID=$LAST_PID
    wait_output foreign front
}

# foreign_in_front_again: the last window to take the foreground from the
# foreign window's point of view is its own.
foreign_in_front_again() { [ "$(foreign_notes | grep '^foreground ' | tail -n1)" = "foreground QuorvaneProbeForeign" ]; }

# foreign_keys VK: how many key presses of the virtual key VK (hex) reached
# the foreign window.
foreign_keys() { tr -d '\r' <"$CASE_DIR/foreign.log" | grep -c -x "key $1" || true; }

# expect_foreign_front WHAT: the foreign window has kept the foreground and
# the keyboard focus since it came to the front.
expect_foreign_front() {
    [ -z "$(foreign_notes)" ] || fail "$1: the foreign window lost the front: $(foreign_notes | tr '\n' ';')"
}

# last_rect CLASS [ID]: "left top right bottom" of the shown window of CLASS
# (or its control ID), as qvprobe reads it.
last_rect() {
    probe rect "$@"
    expect_code "$LAST_CODE" 0 "the rectangle of $*"
    tr -d '\r' <"$CASE_DIR/qvprobe.log" | tail -n1
}

# click_control CLASS ID: a left click in the middle of control ID of the
# shown window of CLASS.
click_control() {
    local left top right bottom
    read -r left top right bottom <<<"$(last_rect "$1" "$2")"
    xdotool mousemove $(((left + right) / 2)) $(((top + bottom) / 2)) click 1
}

# choose_from_tray_menu INDEX: right-clicks the program's icon in Wine's tray
# window and clicks item INDEX (from 0) of the three-item menu that opens.
choose_from_tray_menu() {
    local tray X Y WIDTH HEIGHT SCREEN WINDOW
    tray=$(xdotool search --onlyvisible --name '^Wine System Tray$' | head -n1)
    [ -n "$tray" ] || fail "no tray window"
    # Relative to the window: in a window manager's frame, the position that
    # xdotool reads counts the frame twice.
    eval "$(xdotool getwindowgeometry --shell "$tray")"
    xdotool mousemove --window "$tray" $((HEIGHT / 2)) $((HEIGHT / 2)) mousedown 3
    sleep 0.2
    xdotool mouseup 3
    wait_shown "$MENU_CLASS" 5000
    local left top right bottom
    read -r left top right bottom <<<"$(last_rect "$MENU_CLASS")"
    xdotool mousemove $(((left + right) / 2)) $((top + (bottom - top) * (2 * $1 + 1) / 6)) click 1
}

# ---- What the window manager shows ------------------------------------------
# X windows as the window manager names them: a Wine window's own X window
# (x_window), in hex as xprop prints it.

x_hex() { printf '0x%x' "$1"; }

# x_active_is WINDOW: the window manager has given WINDOW the keyboard.
x_active_is() {
    [ "$(xprop -root _NET_ACTIVE_WINDOW | sed -n 's/.*window id # //p')" = "$(x_hex "$1")" ]
}

# x_above WINDOW OTHER: WINDOW is stacked above OTHER.
x_above() {
    local order
    order=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*window id # //p' | tr -d ' ' | tr ',' '\n')
    [ "$(grep -n -x -F "$(x_hex "$1")" <<<"$order" | cut -d: -f1)" -gt \
        "$(grep -n -x -F "$(x_hex "$2")" <<<"$order" | cut -d: -f1)" ] 2>/dev/null
}

# x_iconic WINDOW: the window manager shows WINDOW minimised.
x_iconic() { xprop -id "$1" WM_STATE | grep -q 'window state: Iconic'; }

# x_in_front WINDOW OTHER: WINDOW is shown, has the keyboard and lies above
# OTHER.
x_in_front() { ! x_iconic "$1" && x_active_is "$1" && x_above "$1" "$2"; }

# wait_in_front WINDOW OTHER WHAT: waits up to 5 s for x_in_front.
wait_in_front() {
    poll_until 5 x_in_front "$1" "$2" ||
        fail "$3: $(xprop -root _NET_ACTIVE_WINDOW _NET_CLIENT_LIST_STACKING | tr '\n' ' ')$(xprop -id "$1" WM_STATE | tr '\n' ' ') (the window is $(x_hex "$1"))"
}

# click_close_box WINDOW: a left click on the close button that the window
# manager draws at the right end of WINDOW's title bar.
click_close_box() {
    local x y width left right top bottom
    eval "$(xwininfo -id "$1" | sed -n -E 's/^ *Absolute upper-left X: *(-?[0-9]+)$/x=\1/p;
        s/^ *Absolute upper-left Y: *(-?[0-9]+)$/y=\1/p; s/^ *Width: *([0-9]+)$/width=\1/p')"
    read -r left right top bottom <<<"$(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')"
    xdotool mousemove $((x + width + right - top / 2)) $((y - top / 2)) click 1
}

# ---- Monitors, clicks, keys and the program's windows ------------------------

# two_monitors: gives the case an X server whose second screen (1024 x 768)
# Wine sees as a second monitor, through Xinerama. Xvfb lays the screens over
# each other at the origin. Call it before anything runs under Wine.
two_monitors() {
    qv_stop_desktop
    qv_start_desktop "$CASE_DIR" -screen 1 1024x768x24 +xinerama -extension RANDR || fail "no X server with two screens"
}

# pointer_at: the pointer's position, "x y".
pointer_at() {
    xdotool getmouselocation --shell | sed -n 's/^[XY]=//p' | paste -sd' '
}

# toggle_is 0|1: the settings window's on/off toggle is in that check state.
toggle_is() {
    probe checked QuorvaneConfig 9 "$1" 0
    [ "$LAST_CODE" -eq 0 ]
}

# expect_texts_whole CLASS NAME: every text of the shown window of CLASS shows
# whole and readable, measured inside the program (qvprobe texts). A
# screenshot goes to CASE_DIR/NAME.png, and into QV_SCREENSHOTS when set.
expect_texts_whole() {
    local class=$1 name=$2
    sleep 1  # lets the window finish painting before the screenshot
    probe screenshot "$class" "$(winepath -w "$CASE_DIR/$name.png")"
    [ "$LAST_CODE" -eq 0 ] || fail "no screenshot of $class"
    if [ -n "${QV_SCREENSHOTS:-}" ]; then
        mkdir -p "$QV_SCREENSHOTS" && cp "$CASE_DIR/$name.png" "$QV_SCREENSHOTS/"
    fi
    : >"$CASE_DIR/texts.log"
    wine_run texts qvprobe.exe texts "$class"
    [ "$LAST_CODE" -eq 0 ] || fail "texts of $class: $(tr -d '\r' <"$CASE_DIR/texts.log" | grep -v '^whole ')"
}

# type_acts KEYS WHAT COMMAND...: types KEYS once (xdotool key) and waits up
# to 4 s for COMMAND to succeed; prints "WHAT: N ms from the keys", so that
# the case's output keeps the figures.
type_acts() {
    local keys=$1 what=$2 start i
    shift 2
    start=$(date +%s%N)
    xdotool key "$keys"
    for ((i = 0; i < 200; i++)); do
        if "$@"; then
            echo "$what: $((($(date +%s%N) - start) / 1000000)) ms from the keys"
            return 0
        fi
        sleep 0.02
    done
    return 1
}

# pointer_on_second_monitor: the pointer lies on the second screen of
# two_monitors (and so also on the first, which the second overlaps).
pointer_on_second_monitor() {
    local x y
    read -r x y <<<"$(pointer_at)"
    [ "$x" -lt 1024 ] && [ "$y" -lt 768 ]
}
