# SPDX-License-Identifier: Zlib
# Sourced by the scripts that run long steps: each prints a line as it starts and keeps its full
# output in a log; a step that fails shows the end of its log and stops the script.

# step "what it does" log command...: runs the command with its output in the log.
step() {
    local title=$1 log=$2
    shift 2
    echo "== $title (log: $log)"
    mkdir -p "$(dirname "$log")"
    local start=$SECONDS
    if "$@" >"$log" 2>&1; then
        echo "   done in $((SECONDS - start)) s"
    else
        local status=$?
        tail -n 200 "$log"
        echo "== Failed with status $status: $title; the whole output is in $log"
        exit "$status"
    fi
}

# The counts that ctest printed into a log.
tally() { grep -E "tests passed|tests failed" "$1" | sed 's/^/   /'; }
