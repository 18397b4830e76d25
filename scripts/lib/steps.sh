# shellcheck shell=sh
# Shared by the scripts (sourced, POSIX sh): runs long steps with their
# output in a log file and short progress lines on the terminal.
#
#   step "Building the plug-in" build/logs/build.log cmake --build build
#
# prints "==> Building the plug-in", then a progress line at every tenth of
# the work that the log shows (ninja's "[n/m]" lines, ctest's "n/m Test"
# lines) or after every minute without one, and "    done in 1:23". When the
# command fails it prints the end of the log and the log's path and exits
# with the command's status. The command runs in the foreground, so Ctrl-C
# stops it. (Shell functions share their variables, hence the prefixes.)

# shellcheck disable=SC2034 # read by the scripts that source this file
steps_started=$(date +%s)

# Minutes and seconds since the given time (seconds since the epoch).
elapsed_since() {
  elapsed_seconds=$(( $(date +%s) - $1 ))
  printf '%d:%02d' $((elapsed_seconds / 60)) $((elapsed_seconds % 60))
}

# "n m" of the last progress count in the log, empty when it has none.
last_count() {
  sed -n -e 's/^\[\([0-9][0-9]*\)\/\([0-9][0-9]*\)\].*/\1 \2/p' \
         -e 's/^ *\([0-9][0-9]*\)\/\([0-9][0-9]*\) Test .*/\1 \2/p' "$1" 2>/dev/null | tail -n 1
}

# Prints the progress lines of a step's log until killed or until the
# script has gone (run in the background).
watch_progress() {
  watch_log=$1 watch_started=$2 watch_tenth=0 watch_last_line=$2
  while kill -0 "$$" 2>/dev/null; do
    sleep 2
    watch_count=$(last_count "$watch_log")
    if [ -n "$watch_count" ]; then
      watch_done=${watch_count% *} watch_total=${watch_count#* }
      if [ $((watch_done * 10 / watch_total)) -gt "$watch_tenth" ] && [ "$watch_done" -lt "$watch_total" ]; then
        watch_tenth=$((watch_done * 10 / watch_total))
        watch_last_line=$(date +%s)
        echo "    $((watch_tenth * 10))% ($watch_done of $watch_total, $(elapsed_since "$watch_started"))"
        continue
      fi
    fi
    if [ $(( $(date +%s) - watch_last_line )) -ge 60 ]; then
      watch_last_line=$(date +%s)
      echo "    still working ($(elapsed_since "$watch_started"))"
    fi
  done
}

step() {
  step_title=$1 step_log=$2
  shift 2
  mkdir -p "$(dirname "$step_log")"
  : >"$step_log"
  echo "==> $step_title"
  step_started=$(date +%s)
  watch_progress "$step_log" "$step_started" &
  step_watcher=$!
  if "$@" >"$step_log" 2>&1; then step_status=0; else step_status=$?; fi
  kill "$step_watcher" 2>/dev/null || true
  wait "$step_watcher" 2>/dev/null || true
  if [ "$step_status" -eq 0 ]; then
    echo "    done in $(elapsed_since "$step_started")"
    return 0
  fi
  echo "FAILED: $step_title (exit status $step_status). The end of its log:" >&2
  tail -n 25 "$step_log" | sed 's/^/    /' >&2
  echo "Full log: $(cd "$(dirname "$step_log")" && pwd)/$(basename "$step_log")" >&2
  exit "$step_status"
}

# Configures ./build (Release, Ninja) and builds the given targets (all
# without any) into it, logged in build/logs/.
build_targets() {
  build_title=$1
  shift
  step "Configuring the build" build/logs/configure.log \
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
  build_target_options=""
  for build_target in "$@"; do build_target_options="$build_target_options --target $build_target"; done
  # shellcheck disable=SC2086
  step "$build_title" build/logs/build.log \
    cmake --build build --parallel "$(nproc 2>/dev/null || echo 2)" $build_target_options
}
