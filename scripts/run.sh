#!/usr/bin/env bash
# Installs what the program needs, builds it and starts it with the given command line.
# Without a service address (-U/--base-url) it starts the stand-in feedback service of tools/ on a
# free loopback port for the program, and stops it when the program ends. Without a capture folder
# (-D/--dir) it makes a sample one. Other required options that are missing get sample values.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release

args=("$@")

# Whether the command line has the option, by its short or long name.
has_option() {
  local arg
  for arg in "${args[@]}"; do
    case "$arg" in
      "-$1" | "--$2" | "--$2="*) return 0 ;;
    esac
  done
  return 1
}

# The option's value, when it is given.
option_value() {
  local i
  for ((i = 0; i < ${#args[@]}; i++)); do
    case "${args[i]}" in
      "-$1" | "--$2")
        if ((i + 1 < ${#args[@]})); then echo "${args[i + 1]}"; fi
        return 0 ;;
      "--$2="*)
        echo "${args[i]#--$2=}"
        return 0 ;;
    esac
  done
}

sample_values=(N namespace sample-namespace A apikey sample-token V versionid sample-version
  B buildid sample-build S sessionid sample-session)
for ((i = 0; i < ${#sample_values[@]}; i += 3)); do
  if ! has_option "${sample_values[i]}" "${sample_values[i + 1]}"; then
    args+=("-${sample_values[i]}" "${sample_values[i + 2]}")
  fi
done

run_folder=build/run
if ! has_option D dir; then
  rm -rf "$run_folder/captures"
  /usr/bin/python3 tools/make_sample_captures.py "$run_folder/captures" > /dev/null
  args+=(-D "$run_folder/captures")
  echo "Sample capture folder: $run_folder/captures"
fi

service_pid=
stop_service() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2> /dev/null || true
    wait "$service_pid" 2> /dev/null || true
  fi
}
trap stop_service EXIT

if ! has_option U base-url; then
  rm -rf "$run_folder/service"
  mkdir -p "$run_folder/service"
  /usr/bin/python3 tools/feedback_service.py --port 0 --port-file "$run_folder/service/port" \
    --storage "$run_folder/service/storage" --token "$(option_value A apikey)" --quiet > /dev/null &
  service_pid=$!
  for _ in $(seq 100); do
    [ -f "$run_folder/service/port" ] && break
    kill -0 "$service_pid" 2> /dev/null || { echo "The stand-in feedback service did not start." >&2; exit 1; }
    sleep 0.1
  done
  [ -f "$run_folder/service/port" ] || { echo "The stand-in feedback service did not start." >&2; exit 1; }
  base_url="http://127.0.0.1:$(cat "$run_folder/service/port")"
  args+=(-U "$base_url")
  echo "Stand-in feedback service: $base_url (requests and uploads in $run_folder/service/storage)"
fi

status=0
./build/release/app/lumivane-issue-reporter "${args[@]}" || status=$?
exit "$status"
