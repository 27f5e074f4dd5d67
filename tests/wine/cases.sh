# shellcheck shell=bash
# The Wine smoke cases. Each function case_NAME becomes the CTest test
# wine.NAME and runs in a Wine prefix and X display of its own, with the
# vocabulary of lib.sh. A case passes when its function returns; any fail (or
# failed expect_*/wait_*) fails it.

# A settings file that skips the first-run window, so the primary reaches its
# main loop.
CONFIGURED="default_installation_type=CLASSIC
enable_logging=ON"

# ---- The harness and its tools ---------------------------------------------

case_appdata_is_private() {
    probe appdata
    expect_code "$LAST_CODE" 0 "qvprobe appdata"
    local seen
    seen=$(tr -d '\r' <"$CASE_DIR/qvprobe.log" | tail -n1)
    [ "$(readlink -f "$(winepath -u "$seen")")" = "$(readlink -f "$(dirname "$(appdata_dir)")")" ] ||
        fail "the program sees APPDATA as $seen, the harness looks in $(dirname "$(appdata_dir)")"
}

case_qvpipe_without_listener() {
    send_pipe ShowConfig
    expect_code "$LAST_CODE" 1 "qvpipe with no listener"
}

case_qvpipe_writes_command_with_nul() {
    wine_start server qvprobe.exe serve-pipe
    local server=$LAST_PID
    probe pipe "$READY_TIMEOUT_MS"
    expect_code "$LAST_CODE" 0 "waiting for the test server's pipe"
    send_pipe ShowConfig
    expect_code "$LAST_CODE" 0 "qvpipe ShowConfig"
    wait_exit "$server"
    expect_code "$LAST_CODE" 0 "the test server"
    grep -qx 'ShowConfig\\0' <(tr -d '\r' <"$CASE_DIR/server.log") || fail "the server did not read ShowConfig and its NUL"
}

# ---- QuorvaneHelper.dll and the resources -----------------------------------

case_helper_key_hook() {
    wine_run keyhook keyhook_check.exe
    expect_code "$LAST_CODE" 0 "keyhook_check"
}

# SendInput on the thread that receives keyboard raw input (the product's
# re-sent key) returns at once, its own raw input still queued to it: nothing
# waits for that thread to take it. The simulated desktop does the same.
case_sendinput_from_raw_input_receiver() {
    probe resend-from-receiver 1000
    expect_code "$LAST_CODE" 0 "qvprobe resend-from-receiver"
}

case_resources() {
    probe resources "$(winepath -w "$QV_BIN/Quorvane.exe")"
    expect_code "$LAST_CODE" 0 "resources of Quorvane.exe"
}

# ---- Single instance, pipe and shutdown --------------------------------------

case_primary_keeps_running() {
    write_config "$CONFIGURED"
    start_primary
    wait_ready
    wait_log "Initialisation complete."
    sleep 2
    expect_running "$PRIMARY_PID" "the primary"
}

# What the running program holds on to: Wine writes each new thread's whole
# stack over (about a megabyte), and the program's threads give back what they
# do not use; the common controls library, a couple of megabytes more, comes
# in only with the settings window and its tooltips.
case_small_footprint() {
    write_config "$CONFIGURED"
    start_primary
    wait_ready
    wait_log "Initialisation complete."
    ! maps_library "$PRIMARY_PID" comctl32.dll || fail "the common controls library was loaded at the start"
    local anonymous
    anonymous=$(awk '$1 == "RssAnon:" { print $2 }' "/proc/$PRIMARY_PID/status")
    [ "$anonymous" -lt "$MOST_RESIDENT_ANONYMOUS_KB" ] || fail "$anonymous kB of anonymous memory resident"
    send_pipe ShowConfig
    wait_shown QuorvaneConfig
    poll_until 10 maps_library "$PRIMARY_PID" comctl32.dll || fail "the settings window came without the library"
    expect_no_crash
    send_pipe ExitNow
    wake_primary
    wait_exit "$PRIMARY_PID"
    expect_code "$LAST_CODE" 0 "the primary after ExitNow"
}

case_second_start_hands_off() {
    write_config "$CONFIGURED"
    start_primary
    wait_ready
    run_instance
    expect_code "$LAST_CODE" 0 "a second start"
    expect_running "$PRIMARY_PID" "the primary after a second start"
}

case_deleteconfigfile() {
    write_config "$CONFIGURED"
    run_instance deleteconfigfile
    expect_code "$LAST_CODE" 0 "deleteconfigfile"
    expect_no_file "$(appdata_dir)/CONFIG.ini"
    expect_no_file "$(appdata_dir)"
}

case_second_start_without_listener() {
    # Stands in for a primary whose listener is gone: the mutex, and no pipe.
    wine_start holder qvprobe.exe hold-mutex "$INSTANCE_MUTEX" 60000
    probe mutex "$INSTANCE_MUTEX" "$READY_TIMEOUT_MS"
    expect_code "$LAST_CODE" 0 "waiting for the stand-in's mutex"
    run_instance
    expect_code "$LAST_CODE" 1 "a second start with no listener"
}

case_silent_client_keeps_listener() {
    write_config "$CONFIGURED"
    start_primary
    wait_ready
    probe touch-pipe
    expect_code "$LAST_CODE" 0 "connecting to the pipe and leaving"
    probe pipe "$READY_TIMEOUT_MS"
    expect_code "$LAST_CODE" 0 "the pipe awaiting the next client"
    run_instance
    expect_code "$LAST_CODE" 0 "a second start after a silent client"
    expect_running "$PRIMARY_PID" "the primary"
}

# ---- Application core: start-up and shutdown ---------------------------------

case_shutdown_tidies_once() {
    write_config "$CONFIGURED"
    start_primary
    wait_ready
    send_pipe ExitNow
    expect_code "$LAST_CODE" 0 "qvpipe ExitNow"
    wake_primary
    wait_exit "$PRIMARY_PID"
    expect_code "$LAST_CODE" 0 "the primary after ExitNow"
    local log
    log=$(tr -d '\r' <"$(appdata_dir)/logfile.txt")
    [ "$(grep -c '\[info\] Initialisation complete\.$' <<<"$log")" -eq 1 ] || fail "start-up logged $log"
    [ "$(grep -c '\[info\] Tidy complete\. Ready to exit\.$' <<<"$log")" -eq 1 ] || fail "shutdown logged $log"
    grep -q '^default_installation_type=CLASSIC'$'\r''$' "$(appdata_dir)/CONFIG.ini" ||
        fail "CONFIG.ini was not written back at shutdown"
}

case_deleteconfigfile_leaves_primary_alone() {
    write_config "$CONFIGURED"
    start_primary
    wait_ready
    run_instance deleteconfigfile
    expect_code "$LAST_CODE" 0 "deleteconfigfile while a primary runs"
    expect_no_file "$(appdata_dir)/CONFIG.ini"
    expect_running "$PRIMARY_PID" "the primary after deleteconfigfile"
    run_instance
    expect_code "$LAST_CODE" 0 "a second start: the primary still listens"
}

# ---- Settings file ----------------------------------------------------------

# A CONFIG.ini in the writer's own layout: every key, every section.
SETTINGS_LAYOUT="default_installation_type=MULTI
separate_mouse_and_touch=ON
return_keyboard_focus_with_mouse=ON
dont_return_keyboard_focus_touch_same_window=OFF
instant_keyboard_return_focus=ON
confine_mouse_to_current_screen=ON
open_on_current_work_screen=OFF
enabled_at_startup=ON
check_for_updates=OFF
multi_mouse_enabled=ON
return_focus_on_mouse_change=ON
dont_return_keyboard_focus_mouse_same_window=ON
hide_inactive_cursors=OFF
multi_keyboard_enabled=ON
enable_logging=OFF
installed_version=210
screen_switch_macro_is_alt_plus=87
toggle_quorvane_macro_is_alt_plus=OFF
delay_touchscreen_input_milliseconds=120

*** Keyboard Assignments ***

Keyboard: \\\\?\\HID#VID_046D&PID_C31C#kbd1
assigned to mouse: \\\\?\\HID#VID_046D&PID_C077#mouse1

Keyboard: \\\\?\\HID#VID_04F2&PID_0112#kbd2
is window-assigned

*** End Keyboard Assignments ***

*** Mouse Settings ***

Mouse: \\\\?\\HID#VID_046D&PID_C077#mouse1
speed benchmark: 1.250000
monitor: DEL40F6-5&1a2b3c

Mouse: \\\\?\\HID#VID_093A&PID_2510#mouse2
monitor: GSM5B09-4&2b3c4d

*** End Mouse Settings ***

*** HID Touch Device to Monitor Associations ***

HID Device: \\\\?\\HID#ELAN2514&Col01#touch
monitor: DEL40F6-5&1a2b3c

*** End HID Touch Device to Monitor Associations ***

*** Monitor Info ***

monitor: GSM5B09-4&2b3c4d #X
monitor: DEL40F6-5&1a2b3c #1

*** End Monitor Info ***"

# Started with a prepared CONFIG.ini (LF line ends, which the reader accepts)
# and ended through the pipe, the primary writes the same settings back, every
# line ended by CR LF. Monitors of this desktop that the file does not order
# are added without a number.
case_settings_written_back() {
    mkdir -p "$(appdata_dir)"
    printf '%s\n' "$SETTINGS_LAYOUT" >"$(appdata_dir)/CONFIG.ini"
    start_primary
    wait_ready
    send_pipe ExitNow
    expect_code "$LAST_CODE" 0 "qvpipe ExitNow"
    wake_primary
    wait_exit "$PRIMARY_PID"
    expect_code "$LAST_CODE" 0 "the primary after ExitNow"
    local written
    written="$(appdata_dir)/CONFIG.ini"
    [ -e "$written" ] || fail "CONFIG.ini is missing"
    [ "$(grep -c $'\r$' "$written")" -eq "$(wc -l <"$written")" ] || fail "CONFIG.ini has lines without CR LF"
    diff <(printf '%s\n' "$SETTINGS_LAYOUT") \
        <(tr -d '\r' <"$written" | awk '/^\*\*\* Monitor Info \*\*\*$/ { m = 1 } !(m && /^monitor: [^ ]+$/)') ||
        fail "CONFIG.ini came back changed"
}

# ---- First-run window --------------------------------------------------------

# With no CONFIG.ini the primary asks for the installation type and holds the
# rest of start-up; its pipe already serves, so a second start hands off, and
# "ExitNow" ends the listener. Nothing is written meanwhile.
case_first_run_window_on_first_start() {
    start_primary
    wait_window qvnDefaultInstWindowClass
    wait_ready
    run_instance
    expect_code "$LAST_CODE" 0 "a second start during the first-run window"
    expect_running "$PRIMARY_PID" "the primary in its first-run window"
    send_pipe ExitNow
    expect_code "$LAST_CODE" 0 "qvpipe ExitNow"
    run_instance
    expect_code "$LAST_CODE" 1 "a second start after ExitNow"
    expect_no_file "$(appdata_dir)/CONFIG.ini"
}

# ---- Every kind of callback, under Wine ---------------------------------------

# Real input in the X display: a click and a key on a window of another
# program (qvprobe's target, which ends 0 once both reached it, so nothing was
# swallowed) go through the low-level mouse and keyboard hooks and reach both
# raw-input receiver windows, as Wine's hook, rawinput and msg traces show. A
# second start opens the settings window, the tray-icon timer adds the icon
# after 8 s, and "ExitNow" ends the program cleanly.
case_every_callback_fires() {
    write_config "default_installation_type=CLASSIC
open_on_current_work_screen=ON
enable_logging=ON"
    start_primary_traced +hook,+rawinput,+msg
    wait_ready
    wait_log "Initialisation complete."
    expect_not_shown "$WINE_TRAY_CLASS" "before the tray-icon timer"
    local title="Quorvane smoke target" target window
    wine_start target qvprobe.exe target "$title" 20000
    target=$LAST_PID
    window=$(x_window "$title") || exit 1
    xdotool mousemove --window "$window" 200 150 mousemove_relative 5 5 click 1
    # The click has activated the target by now; after it the keyboard
    # receiver registers, since a window of another program is in front.
    wait_output target "click at"
    wait_traced ': page 0x1, usage 0x6, flags 0x[0-9a-f]+, target 0x' "the keyboard receiver's registration"
    xdotool key a
    wait_exit "$target"
    expect_code "$LAST_CODE" 0 "the target: a click and a key reached it"
    wait_traced 'WH_MOUSE_LL code 0 wp 201 ' "the low-level mouse hook on a button press"
    wait_traced 'WH_KEYBOARD_LL code 0 wp 100 ' "the low-level keyboard hook on a key press"
    poll_until 10 received_raw_input 0x2 || fail "the mouse receiver window never got WM_INPUT"
    poll_until 10 received_raw_input 0x6 || fail "the keyboard receiver window never got WM_INPUT"
    run_instance
    expect_code "$LAST_CODE" 0 "a second start"
    wait_shown QuorvaneConfig
    wait_shown "$WINE_TRAY_CLASS" 15000
    expect_no_crash
    send_pipe ExitNow
    expect_code "$LAST_CODE" 0 "qvpipe ExitNow"
    wake_primary
    wait_exit "$PRIMARY_PID"
    expect_code "$LAST_CODE" 0 "the primary after ExitNow"
    expect_no_crash
    [ "$(log_count "Initialisation complete.")" -eq 1 ] || fail "start-up was not logged once"
    [ "$(log_count "Tidy complete. Ready to exit.")" -eq 1 ] || fail "shutdown was not logged once"
    # Written back: the settings given, and the sections only the writer adds.
    local written
    written=$(tr -d '\r' <"$(appdata_dir)/CONFIG.ini")
    { grep -qx 'open_on_current_work_screen=ON' <<<"$written" && grep -qx '\*\*\* Monitor Info \*\*\*' <<<"$written"; } ||
        fail "CONFIG.ini was not written back at shutdown: $written"
}

# ---- The program's own windows and the user's focus --------------------------

# Windows shown in the ways of the simulated desktop's activation tests, while
# another program's window is in front: as there, showing activates whatever
# WS_EX_NOACTIVATE, and Wine lets any program take the foreground. A click on
# a window that answers WM_MOUSEACTIVATE with MA_NOACTIVATE leaves it
# inactive.
ACTIVATION_AS_WINSIM="CreatedVisible activates
CreatedVisibleActivatable activates
ShowNoActivate stays
ShowNa stays
Show activates
ShowNormal activates
PositionShownWithoutActivation stays
PositionShown activates
ShowWhenVisible stays
ShowNormalWhenVisible stays
TopmostWithoutActivation stays"

case_activation_as_winsim() {
    start_foreign
    focus_probe activation "$FOREIGN_TITLE"
    expect_code "$LAST_CODE" 0 "qvfocus activation"
    diff <(printf '%s\n' "$ACTIVATION_AS_WINSIM") <(tr -d '\r' <"$CASE_DIR/qvfocus.log") ||
        fail "Wine activates otherwise than the simulated desktop"
    wine_start declining qvfocus.exe click-declined 20000
    local declining=$LAST_PID
    wait_output declining ready
    xdotool mousemove 700 650 click 1
    wait_exit "$declining"
    expect_code "$LAST_CODE" 0 "qvfocus click-declined"
    output_has declining "clicked: stays" || fail "a click activated a window that declined it"
}

# The user works in another program's window while Quorvane starts, its
# receivers and mouse 0's pointer pair are made, and the mouse registers:
# that window keeps the foreground and the keyboard focus.
case_start_leaves_the_users_window_in_front() {
    write_config "default_installation_type=MULTI
enable_logging=ON"
    start_foreign
    start_primary
    wait_ready
    wait_log "Initialisation complete."
    xdotool mousemove 300 300 sleep 0.2 mousemove 900 700 sleep 0.2 mousemove 320 320
    sleep 2
    expect_foreign_front "while the program started"
    expect_no_crash
}

# The settings window's on/off toggle shows the notification, on the settings
# window's thread: it never takes the foreground, from another program's
# window in front (the toggle's click notice posted) or from the settings
# window the user clicked, and it is gone within 1.5 s.
case_notification_leaves_the_foreground_alone() {
    write_config "$CONFIGURED"
    start_primary showconfig
    wait_ready
    wait_shown QuorvaneConfig
    start_foreign
    wine_start shown qvprobe.exe shown-for QuorvaneNotification 1500 20000
    local shown=$LAST_PID
    probe command QuorvaneConfig 9
    expect_code "$LAST_CODE" 0 "the toggle's click notice"
    wait_exit "$shown"
    expect_code "$LAST_CODE" 0 "the notification from the settings thread stayed $(tr -d '\r' <"$CASE_DIR/shown.log" | tail -n1)"
    expect_foreign_front "while the notification showed"

    click_control QuorvaneConfig 9
    wine_start shown qvprobe.exe shown-for QuorvaneNotification 1500 20000
    wait_exit "$LAST_PID"
    expect_code "$LAST_CODE" 0 "the notification after a click stayed $(tr -d '\r' <"$CASE_DIR/shown.log" | tail -n1)"
    sleep 0.5
    [ "$(foreign_notes | grep '^foreground ')" = "foreground QuorvaneConfig" ] ||
        fail "the settings window did not keep the foreground: $(foreign_notes | tr '\n' ';')"
    expect_no_crash
}

# While the user works in another program's window, the tray icon's menu
# opens on a right click and its items act: Disable removes the raw-input
# registrations and shows the notification (gone within 1.5 s), Configure
# opens the settings window, Quit ends the program cleanly. Only the
# program's tray window takes the foreground, for its menu, and hands it back
# to the window that had it (Wine's tray window, which the click activated);
# a moment with no foreground window between the two is nobody's.
case_tray_menu_items_act() {
    write_config "$CONFIGURED"
    start_primary_traced +rawinput
    wait_ready
    wait_shown "$WINE_TRAY_CLASS" 15000
    start_foreign
    wine_start shown qvprobe.exe shown-for QuorvaneNotification 1500 20000
    local shown=$LAST_PID
    choose_from_tray_menu 1
    wait_traced ': page 0x1, usage 0x2, flags 0x1, ' "Disable: the mouse registration removed"
    wait_exit "$shown"
    expect_code "$LAST_CODE" 0 "the notification from the main thread stayed $(tr -d '\r' <"$CASE_DIR/shown.log" | tail -n1)"
    local others
    others=$(foreign_notes | grep '^foreground ' | grep -v -x -E "foreground ($TRAY_CLASS|$WINE_TRAY_CLASS|\(none\))" || true)
    [ -z "$others" ] || fail "windows took the foreground with the tray menu: $(tr '\n' ';' <<<"$others")"
    choose_from_tray_menu 0
    wait_shown QuorvaneConfig
    click_control QuorvaneConfig 5  # Save and Close: the window covers the tray's
    wait_gone QuorvaneConfig
    choose_from_tray_menu 2
    wait_exit "$PRIMARY_PID"
    expect_code "$LAST_CODE" 0 "the primary after Quit"
    [ "$(log_count "Tidy complete. Ready to exit.")" -eq 1 ] || fail "Quit did not tidy up once"
    expect_no_crash
}

# The user asks for the open settings window while it is out of sight: a
# second start while another program's topmost window covers it and has the
# keyboard, Configure in the tray menu while the window manager has it
# minimised, and a second start with "showconfig" once the user has brought
# the other window to the front again. Each time the window manager shows it
# on top with the keyboard, and it stays the one settings window.
case_settings_window_comes_to_the_front() {
    write_config "$CONFIGURED"
    start_primary showconfig
    wait_ready
    wait_shown QuorvaneConfig
    local settings foreign
    settings=$(x_window "Quorvane Configurator") || exit 1
    start_topmost_foreign
    foreign=$(x_window "$FOREIGN_TITLE") || exit 1
    wait_in_front "$foreign" "$settings" "the other program's window"
    run_instance
    expect_code "$LAST_CODE" 0 "a second start"
    wait_in_front "$settings" "$foreign" "after a second start"

    xdotool windowminimize "$settings"
    poll_until 5 x_iconic "$settings" || fail "the window manager did not minimise the settings window"
    wait_shown "$WINE_TRAY_CLASS" 15000
    choose_from_tray_menu 0
    wait_in_front "$settings" "$foreign" "after Configure"

    xdotool windowactivate "$foreign"  # as from a taskbar
    wait_in_front "$foreign" "$settings" "the other program's window again"
    run_instance showconfig
    expect_code "$LAST_CODE" 0 "a second start with showconfig"
    wait_in_front "$settings" "$foreign" "after a second start with showconfig"
    [ "$(xdotool search --name '^Quorvane Configurator$' | wc -l)" -eq 1 ] || fail "more than one settings window"
    expect_no_crash
}

# The user works in another program's window, opens the settings window with
# a second start and closes it again, with Save and Close and with the close
# box: the other window has the keyboard back, and the next key reaches it.
case_closing_settings_gives_the_users_window_back() {
    write_config "$CONFIGURED"
    start_primary
    wait_ready
    start_foreign
    local foreign settings way keys
    foreign=$(x_window "$FOREIGN_TITLE") || exit 1
    for way in "Save and Close" "the close box"; do
        run_instance
        expect_code "$LAST_CODE" 0 "a second start"
        wait_shown QuorvaneConfig
        settings=$(x_window "Quorvane Configurator") || exit 1
        wait_in_front "$settings" "$foreign" "the settings window, opened to close with $way"
        if [ "$way" = "Save and Close" ]; then
            click_control QuorvaneConfig 5
        else
            click_close_box "$settings"
        fi
        wait_gone QuorvaneConfig
        poll_until 5 x_active_is "$foreign" || fail "$way: the window manager did not give the keyboard back"
        poll_until 5 foreign_in_front_again || fail "$way: the foreground went elsewhere: $(foreign_notes | tr '\n' ';')"
        keys=$(foreign_keys 42)
        xdotool key b
        poll_until 5 eval '[ "$(foreign_keys 42)" -gt "$keys" ]' || fail "$way: the next key did not reach the window"
    done
    expect_no_crash
}

# The settings window's "Info / About" opens the About window in its place;
# its Exit closes it and brings the settings window back.
case_about_opens_and_closes() {
    write_config "$CONFIGURED"
    start_primary showconfig
    wait_ready
    wait_shown QuorvaneConfig
    click_control QuorvaneConfig 223
    wait_shown QuorvaneAbout
    expect_not_shown QuorvaneConfig "while the About window is open"
    click_control QuorvaneAbout 8
    wait_not_shown QuorvaneAbout
    wait_shown QuorvaneConfig
    expect_no_crash
}

# ---- Windows a user reads, and the Alt macros --------------------------------

# Every text of the settings window, the keyboard-assignment viewer and the
# About window is whole and stands out from what lies behind it, measured in
# the program's own fonts; each window is reached by real clicks.
case_window_texts_whole() {
    write_config "default_installation_type=MULTI
enable_logging=ON"
    start_primary showconfig
    wait_shown QuorvaneConfig
    expect_texts_whole QuorvaneConfig settings
    click_control QuorvaneConfig 211
    wait_shown QuorvaneViewKeyboardAssignments
    expect_texts_whole QuorvaneViewKeyboardAssignments viewer
    click_control QuorvaneViewKeyboardAssignments 3
    wait_shown QuorvaneConfig
    click_control QuorvaneConfig 223
    wait_shown QuorvaneAbout
    expect_texts_whole QuorvaneAbout about
    click_control QuorvaneAbout 8
    wait_shown QuorvaneConfig
    expect_no_crash
    send_pipe ExitNow
    wake_primary
    wait_exit "$PRIMARY_PID"
    expect_code "$LAST_CODE" 0 "the primary after ExitNow"
}

# Typed once each on the X server's keyboard: Alt+Shift+T switches the
# program off and on again (the notification shows, the settings window's
# toggle follows), and Alt+Q moves the pointer to the other monitor. Wine's
# keyboard hook sees these keys without the hook's Alt flag. The output keeps
# how long each took from the keys to what the user sees.
case_alt_macros() {
    two_monitors
    write_config "$CONFIGURED"
    start_primary showconfig
    wait_shown QuorvaneConfig
    wait_log "Initialisation complete."
    wait_window QuorvaneRawInput_mouse
    wait_window QuorvaneRawInput_keyboard
    # The keys go to the window under the pointer, the settings window: the
    # pointer starts in the middle of the screen.
    toggle_is 1 || fail "the toggle is not on before the macro"
    local notice state names=(off on)
    for state in 0 1; do
        wait_not_shown QuorvaneNotification
        : >"$CASE_DIR/notice.log"
        wine_start notice qvprobe.exe screenshot QuorvaneNotification \
            "$(winepath -w "$CASE_DIR/notification$state.png")" 30000
        notice=$LAST_PID
        # The notification shows for one second only: the probe must be
        # looking before the keys go.
        poll_until 30 output_has notice "waiting" || fail "the notification's probe never started"
        type_acts alt+shift+t "Alt+Shift+T, ${names[$state]}: the notification" output_has notice shown ||
            fail "Alt+Shift+T showed no notification"
        poll_until 4 toggle_is "$state" || fail "Alt+Shift+T left the toggle as it was"
        wait_exit "$notice"
        expect_code "$LAST_CODE" 0 "the notification after Alt+Shift+T"
    done
    ! cmp -s "$CASE_DIR/notification0.png" "$CASE_DIR/notification1.png" ||
        fail "the notification looked the same when switching off and on"
    # Alt+Q typed on a window that lies on the first monitor only: the pointer
    # goes to the mouse's point on the second.
    local title="Quorvane smoke target"
    wine_start target qvprobe.exe target "$title" 30000 860 700
    x_window "$title" >/dev/null || exit 1
    xdotool mousemove 1100 900
    type_acts alt+q "Alt+Q: the pointer on the other monitor" pointer_on_second_monitor ||
        fail "Alt+Q left the pointer at $(pointer_at)"
    expect_no_crash
    send_pipe ExitNow
    wake_primary
    wait_exit "$PRIMARY_PID"
    expect_code "$LAST_CODE" 0 "the primary after ExitNow"
}
