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
