#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it with the given command line.
#
# Without a service address (-U/--base-url) it starts the stand-in feedback service of tools/ on a
# free loopback port for the program, and stops it when the program ends. What that service received
# stays in build/run/service/storage from run to run; --fresh, this script's own switch, empties it
# first. Without a capture folder (-D/--dir) it makes a sample one afresh. Other required options
# that are missing get sample values. --help and --version go to the program as typed, and nothing
# else happens.
#
# While a reporter window is open, a run hands over to it like any second start of the program
# ("Existing window found!") and leaves the window's sample folder and service records alone.
#
# For tests only: LUMIVANE_TEST_PROGRAM names an already built program to start instead of
# installing and building, so that a test never rebuilds the tree it runs from.
set -euo pipefail
cd "$(dirname "$0")/.."

run_folder=build/run

# The program's options that take a value: short name, long name.
value_options=(D dir N namespace A apikey V versionid B buildid S sessionid P playtestid U base-url
  I iam-user-id)

# The short name of the value option the word stands for; fails for any other word.
value_option_name() {
  local i
  for ((i = 0; i < ${#value_options[@]}; i += 2)); do
    if [ "$1" = "-${value_options[i]}" ] || [ "$1" = "--${value_options[i + 1]}" ]; then
      echo "${value_options[i]}"
      return 0
    fi
  done
  return 1
}

# The command line is read the way the program's parser reads it: a value option takes the next word,
# whatever it looks like, and everything after "--" is ignored.
declare -A given=()  # short name -> value, for each option on the command line
words=()             # the command line for the program: the user's words without --fresh
asks_usage=false
fresh=false
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  word=${args[i]}
  if [ "$word" = -- ]; then
    words+=("${args[@]:i}")
    break
  fi
  case "$word" in
    --fresh) fresh=true; continue ;;
    -h | --help | --version) asks_usage=true ;;
  esac
  words+=("$word")
  if name=$(value_option_name "$word"); then
    given[$name]=
    if ((i + 1 < ${#args[@]})); then
      i=$((i + 1))
      words+=("${args[i]}")
      given[$name]=${args[i]}
    fi
  fi
done

if [ -n "${LUMIVANE_TEST_PROGRAM:-}" ]; then
  program=$LUMIVANE_TEST_PROGRAM
else
  # The set-up's and the build's progress go to the error stream: standard output is the program's.
  ./scripts/setup.sh run >&2
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build build/release >&2
  program=./build/release/app/lumivane-issue-reporter
fi

if $asks_usage; then
  exec "$program" "${words[@]}"
fi

service_pid=
probe_errors=
clean_up() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2> /dev/null || true
    wait "$service_pid" 2> /dev/null || true
  fi
  [ -z "$probe_errors" ] || rm -f "$probe_errors"
}
trap clean_up EXIT

# An open window uses the sample folder and the service made for it, so the program itself is asked
# first, before anything in the run folder is touched. Started with --version it either hands over
# to the open window (writes "Existing window found!" and ends with 0) or prints its version; it
# never opens a window. Only when it found none does this run make its samples and its service.
probe_errors=$(mktemp)
probe_status=0
"$program" --version > /dev/null 2> "$probe_errors" || probe_status=$?
if [[ $(cat "$probe_errors") == "Existing window found!"* ]] || [ "$probe_status" -ne 0 ]; then
  cat "$probe_errors" >&2
  exit "$probe_status"
fi

# Sample values go in front of the user's words: an option the user left without its value then
# takes no sample's place, and the parser's complaint names what the user typed.
samples=()
if [ -z "${given[D]+given}" ]; then
  rm -rf "$run_folder/captures"
  /usr/bin/python3 tools/make_sample_captures.py "$run_folder/captures" > /dev/null
  samples+=(-D "$run_folder/captures")
  echo "Sample capture folder: $run_folder/captures"
fi
sample_values=(N sample-namespace A sample-token V sample-version B sample-build S sample-session)
for ((i = 0; i < ${#sample_values[@]}; i += 2)); do
  if [ -z "${given[${sample_values[i]}]+given}" ]; then
    samples+=("-${sample_values[i]}" "${sample_values[i + 1]}")
  fi
done

if [ -z "${given[U]+given}" ]; then
  service_folder=$run_folder/service
  if $fresh; then
    rm -rf "$service_folder"
  fi
  mkdir -p "$service_folder"
  rm -f "$service_folder/port"
  /usr/bin/python3 tools/feedback_service.py --port 0 --port-file "$service_folder/port" \
    --storage "$service_folder/storage" --token "${given[A]-sample-token}" --quiet > /dev/null &
  service_pid=$!
  for _ in $(seq 100); do
    [ -f "$service_folder/port" ] && break
    kill -0 "$service_pid" 2> /dev/null || break
    sleep 0.1
  done
  if [ ! -f "$service_folder/port" ]; then
    echo "The stand-in feedback service did not start." >&2
    exit 1
  fi
  base_url="http://127.0.0.1:$(cat "$service_folder/port")"
  samples+=(-U "$base_url")
  echo "Stand-in feedback service: $base_url (requests and uploads in $service_folder/storage)"
fi

status=0
"$program" "${samples[@]}" "${words[@]}" || status=$?
exit "$status"
