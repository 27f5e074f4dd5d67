# shellcheck shell=bash
# Wine and X set-up shared by scripts/run.sh and the Wine smoke tests.
# Sourced, not run.

export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
# No prompts to install Mono or Gecko: the program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

# qv_make_prefix DIR: makes a Wine prefix at DIR, unless DIR already holds one
# made by this Wine. Built aside and moved into place, so a prefix that is
# there is complete.
qv_make_prefix() {
    local dir=$1 version
    version=$(wine --version)
    if [ -f "$dir/.quorvane-prefix" ] && [ "$(cat "$dir/.quorvane-prefix")" = "$version" ]; then
        return 0
    fi
    local staging="$dir.staging.$$"
    rm -rf "$staging"
    mkdir -p "$(dirname "$dir")"
    if ! (unset DISPLAY; export WINEPREFIX=$staging; wineboot -i && wineserver -w) >"$staging.log" 2>&1; then
        echo "wineboot failed; see $staging.log" >&2
        return 1
    fi
    echo "$version" >"$staging/.quorvane-prefix"
    rm -rf "$dir" "$staging.log"
    mv "$staging" "$dir"
}

# qv_copy_prefix TEMPLATE DEST: a prefix of its own for DEST, made quickly.
# The system folder (Wine's DLLs, never written while programs run) is shared
# through hard links; everything else is copied.
qv_copy_prefix() {
    local template=$1 dest=$2
    rm -rf "$dest"
    mkdir -p "$dest/drive_c/windows"
    (cd "$template" && find . -mindepth 1 -maxdepth 1 ! -name drive_c -exec cp -a {} "$dest/" \;)
    (cd "$template/drive_c" && find . -mindepth 1 -maxdepth 1 ! -name windows -exec cp -a {} "$dest/drive_c/" \;)
    (cd "$template/drive_c/windows" && find . -mindepth 1 -maxdepth 1 ! -name system32 -exec cp -a {} "$dest/drive_c/windows/" \;)
    cp -al "$template/drive_c/windows/system32" "$dest/drive_c/windows/"
}

# qv_start_desktop DIR [ARGS...]: starts an X server on a free display and a
# window manager on it, as every user's desktop has one, keeping their notes
# in DIR; further ARGS go to Xvfb. Sets DISPLAY, QV_XVFB_PID and QV_WM_PID.
# Without a window manager Wine waits up to 2 s for one at every window it
# unmaps, and the foreground goes its own ways.
qv_start_desktop() {
    local dir=$1
    shift
    local displayfile="$dir/xvfb.display"
    rm -f "$displayfile"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp "$@" 3>"$displayfile" >"$dir/xvfb.out" 2>&1 &
    QV_XVFB_PID=$!
    for _ in $(seq 100); do
        [ -s "$displayfile" ] && break
        sleep 0.1
    done
    if [ ! -s "$displayfile" ]; then
        echo "Xvfb did not start; see $dir/xvfb.out" >&2
        return 1
    fi
    DISPLAY=":$(head -n1 "$displayfile")"
    export DISPLAY
    qv_start_wm "$dir"
}

# The system's own configuration, so that nobody's personal one changes what
# the tests see.
QV_WM_CONFIG=/etc/xdg/openbox/rc.xml

# qv_start_wm DIR: starts the window manager on DISPLAY and waits until it
# has taken the screen: it then names its check window on the root window.
# One that ends at once is started again: with several X servers starting
# side by side, a new one now and then refuses its very first client.
qv_start_wm() {
    local dir=$1 try
    for try in 1 2 3; do
        openbox --sm-disable --config-file "$QV_WM_CONFIG" >>"$dir/openbox.out" 2>&1 &
        QV_WM_PID=$!
        for _ in $(seq 100); do
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id #' && return 0
            kill -0 "$QV_WM_PID" 2>/dev/null || break
            sleep 0.1
        done
        kill -0 "$QV_WM_PID" 2>/dev/null && break
        wait "$QV_WM_PID" 2>/dev/null
        sleep 0.5
    done
    echo "The window manager did not take the screen; see $dir/openbox.out" >&2
    return 1
}

# qv_stop_desktop: stops the window manager, then the X server, that
# qv_start_desktop started.
qv_stop_desktop() {
    local pid
    for pid in "${QV_WM_PID:-}" "${QV_XVFB_PID:-}"; do
        [ -n "$pid" ] || continue
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    QV_WM_PID=
    QV_XVFB_PID=
}
