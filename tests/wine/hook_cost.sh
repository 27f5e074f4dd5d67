#!/usr/bin/env bash
# What the low-level hooks cost under Wine: 10 s of pointer motion at about
# 200 moves a second over a window of another program, first with
# Quorvane.exe running, then with forward_tray.exe (a tray program whose
# hooks only pass events on) in its place, and once more with forward_tray.exe
# also reading the desktop's raw mouse input, as any program that tells mice
# apart must. Printed per program: process CPU
# over the motion and per mouse event, threads started meanwhile, and
# resident memory (all, and anonymous) after it. A measurement, not a test.
#   hook_cost.sh BIN_DIR WORK_DIR [EARLIER_BIN_DIR]
# BIN_DIR holds the Windows programs; WORK_DIR gets a Wine prefix, made once.
# EARLIER_BIN_DIR, when given, is the bin folder of another build of the
# same targets; its Quorvane.exe is measured in the same run as "earlier".
#
# CPU is the kernel's exact count of the time the process's threads ran
# (perf's task-clock), not its sampled ticks; threads are counted as the
# kernel makes them. Neither traces system calls, which would slow each one
# and weigh on the program that makes more of them.
set -euo pipefail
QV_BIN=$(realpath "$1")
work=$(realpath -m "$2")
EARLIER_BIN=${3:+$(realpath "${3}")}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/wine-env.sh"
source "$here/lib.sh"

MOVES=2000
MOVE_GAP=0.005

mkdir -p "$work"
qv_make_prefix "$work/template"

status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# The moves, as one xdotool script: to and fro within the target window.
motion_script() {
    local i
    for ((i = 0; i < MOVES; i++)); do
        if ((i % 2 == 0)); then echo "mousemove_relative -- 3 1"; else echo "mousemove_relative -- -3 -1"; fi
        echo "sleep $MOVE_GAP"
    done
}

# measure NAME READY_CLASS EXE ARGS...: starts EXE from QV_BIN in a prefix
# and display of its own, lets it settle, moves the pointer, and prints the
# figures.
measure() {
    local name=$1 ready=$2 exe=$3
    shift 3
    CASE_DIR="$work/$name"
    rm -rf "$CASE_DIR"
    mkdir -p "$CASE_DIR"
    export WINEPREFIX="$CASE_DIR/prefix"
    qv_copy_prefix "$work/template" "$WINEPREFIX"
    qv_start_desktop "$CASE_DIR"
    if [ "$exe" = Quorvane.exe ]; then
        write_config "default_installation_type=CLASSIC"
    fi
    wine_start "$name" "$exe" "$@"
    local pid=$LAST_PID
    wait_window "$ready"
    wine_start target qvprobe.exe target "Quorvane cost target" 120000
    local window
    window=$(x_window "Quorvane cost target")
    xdotool mousemove --window "$window" 200 150
    sleep 3  # start-up work done; Quorvane adds its tray icon after 8 s
    motion_script >"$CASE_DIR/motion.xdo"
    perf stat -x, -e task-clock,task:task_newtask -p "$pid" -o "$CASE_DIR/counts.csv" &
    local perf_pid=$!
    sleep 0.5  # perf attached
    local start end
    start=$(date +%s.%N)
    xdotool "$CASE_DIR/motion.xdo"
    end=$(date +%s.%N)
    kill -INT "$perf_pid"
    wait "$perf_pid" || true
    local rss anon cpu_ms clones
    rss=$(status_kb "$pid" VmRSS)
    anon=$(status_kb "$pid" RssAnon)
    cpu_ms=$(awk -F, '$3 == "task-clock" { print $1 }' "$CASE_DIR/counts.csv")
    clones=$(awk -F, '$3 == "task:task_newtask" { print $1 }' "$CASE_DIR/counts.csv")
    awk -v name="$name" -v cpu_ms="$cpu_ms" -v moves="$MOVES" -v start="$start" \
        -v end="$end" -v clones="$clones" -v rss="$rss" -v anon="$anon" 'BEGIN {
        cpu = cpu_ms / 1000
        printf "%-14s %5.2f s CPU over %4.1f s of motion, %6.3f ms per mouse event, %5d threads started, " \
               "resident %5.1f MB (anonymous %5.1f MB)\n", name, cpu, end - start, 1000 * cpu / moves, clones,
               rss / 1024, anon / 1024
    }'
    if [ "$exe" = forward_tray.exe ]; then
        # It ends by itself and tells how many events its hooks saw.
        wait_exit "$pid" 30
        echo "               (it saw: $(tr -d '\r' <"$CASE_DIR/$name.log" | tail -n1))"
    fi
    wineserver -k 2>/dev/null || true
    wineserver -w 2>/dev/null || true
    qv_stop_desktop
}

measure quorvane QVNTrayWindowClass Quorvane.exe
if [ -n "$EARLIER_BIN" ]; then
    QV_BIN=$EARLIER_BIN measure earlier QVNTrayWindowClass Quorvane.exe
fi
measure forward-only ForwardOnlyTray forward_tray.exe 20000
measure forward+raw ForwardOnlyTray forward_tray.exe 20000 rawinput
