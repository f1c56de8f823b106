#!/usr/bin/env bash
# Whole-process medians (hyperfine) of the commands that the worker pool speeds up, at several
# values of UC_THREADS, for one or two builds of user_cli:
#
#   bench/whole_process.sh BUILD_DIR [OTHER_USER_CLI] [THREADS...]
#
# BUILD_DIR holds user_cli and id_testkit; OTHER_USER_CLI (optional, "-" for none) is another
# user_cli to time at UC_THREADS=1 beside it (an older build, for before/after figures), or
# several of them separated by commas. UC_BENCH_ONLY (optional) names the rows to run, among
# request-1ar request-3ar request-10ar credential-3ar recover (default: all).
# The answers to the prompts are piped in; every output goes to a scratch directory. Figures
# are medians of --runs runs (UC_BENCH_RUNS, default 15) after two warm-up runs.
set -euo pipefail
build=${1:?usage: whole_process.sh BUILD_DIR [OTHER_USER_CLI] [THREADS...]}
other=${2:--}
shift $(( $# >= 2 ? 2 : $# ))
threads=("$@")
[ ${#threads[@]} -gt 0 ] || threads=(1 2 4 8)
runs=${UC_BENCH_RUNS:-15}
cli="$build/src/bin/user_cli/user_cli"
kit="$build/tools/id_testkit/id_testkit"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A well-known test phrase (never hold real value with it), one word per line.
phrase=$(printf 'abandon\n%.0s' $(seq 23); printf 'art\n')
printf 'n\n%s\n0\n' "$phrase" >"$work/answers-request"
printf 'n\n%s\n0\n1\n0\n\n' "$phrase" >"$work/answers-credential"

"$kit" genesis --out "$work/g" --ars 10 --seed "whole process bench" >/dev/null
pub=(--ip-info "$work/g/ip-info.json" --ars "$work/g/ars.json"
     --cryptographic-parameters "$work/g/cryptographic-parameters.json")
pub_s="${pub[*]}"

# An identity object with three revokers for create-credential-v1.
"$cli" generate-request-v1 --use-existing-phrase --selected-ars 1 2 3 --ar-threshold 2 \
  "${pub[@]}" --request-out "$work/req3.json" <"$work/answers-request" >/dev/null 2>&1
"$kit" issue --request "$work/req3.json" --attributes "$(dirname "$0")/../examples/attributes.json" \
  --ip-secret "$work/g/ip-secret.json" --out "$work/idobj3.json" "${pub[@]}" >/dev/null

request() {  # revokers...
  local ars="$*"
  echo "generate-request-v1 --use-existing-phrase --selected-ars $ars --ar-threshold 1 $pub_s --request-out $work/out-req.json"
}
credential="create-credential-v1 --id-object $work/idobj3.json $pub_s --credential-out $work/out-cred.json --keys-out $work/out-keys.json"
recover="recover-identity --ip-info $work/g/ip-info.json --cryptographic-parameters $work/g/cryptographic-parameters.json --request-out $work/out-rec.json"

only=" ${UC_BENCH_ONLY:-request-1ar request-3ar request-10ar credential-3ar recover} "
run() {  # name answers args
  local name=$1 answers=$2 args=$3 cmds=() names=()
  [[ "$only" == *" $name "* ]] || return 0
  for t in "${threads[@]}"; do
    cmds+=("UC_THREADS=$t $cli $args <$answers >/dev/null 2>&1")
    names+=("$name UC_THREADS=$t")
  done
  if [ "$other" != "-" ]; then
    local o
    IFS=, read -ra others <<<"$other"
    for o in "${others[@]}"; do
      cmds+=("UC_THREADS=1 $o $args <$answers >/dev/null 2>&1")
      names+=("$name $o")
    done
  fi
  local opts=()
  for i in "${!cmds[@]}"; do opts+=(-n "${names[$i]}" "${cmds[$i]}"); done
  hyperfine -N -w 2 -r "$runs" --shell=bash \
    --prepare "rm -f $work/out-req.json $work/out-cred.json $work/out-keys.json $work/out-rec.json" \
    --export-json "$work/$name.json" "${opts[@]}" >/dev/null 2>&1 ||
    hyperfine -w 2 -r "$runs" --shell=bash \
      --prepare "rm -f $work/out-req.json $work/out-cred.json $work/out-keys.json $work/out-rec.json" \
      --export-json "$work/$name.json" "${opts[@]}" >/dev/null
  python3 - "$work/$name.json" <<'EOF'
import json, sys
for r in json.load(open(sys.argv[1]))["results"]:
    print(f'{r["command"]:<44} median {r["median"]*1000:8.1f} ms   (min {r["min"]*1000:7.1f}, max {r["max"]*1000:7.1f})')
EOF
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
run "request-1ar" "$work/answers-request" "$(request 1)"
run "request-3ar" "$work/answers-request" "$(request 1 2 3)"
run "request-10ar" "$work/answers-request" "$(request 1 2 3 4 5 6 7 8 9 10)"
run "credential-3ar" "$work/answers-credential" "$credential"
run "recover" "$work/answers-request" "$recover"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
