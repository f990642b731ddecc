#!/usr/bin/env bash
# Compiles the reference job with compile_job and the same clips with ffmpeg's cross-fade filters,
# and prints the wall time, CPU time (user + system) and peak memory of each and the ratio of ours
# to ffmpeg's.
#   bench/output/compare.sh DIR [COMPILE_JOB]
# DIR is made by `compile_job make DIR` when it holds no job.tle yet. COMPILE_JOB defaults to
# build/bench/output/compile_job. Each program runs RUNS times (3 by default), alternating; the
# median run of each is printed.
set -euo pipefail
dir=${1:?usage: compare.sh DIR [COMPILE_JOB]}
job=${2:-$(dirname "$0")/../../build/bench/output/compile_job}
runs=${RUNS:-3}
command -v ffmpeg >/dev/null || { echo "ffmpeg is not installed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed" >&2; exit 1; }
mkdir -p "$dir"
[ -f "$dir/job.tle" ] || "$job" make "$dir"

# Runs a command under /usr/bin/time; prints "wall cpu peak_kib".
measure() {
  local log
  log=$(mktemp)
  /usr/bin/time -f "%e %U %S %M" -o "$log" "$@" >/dev/null 2>&1 || { echo "failed: $*" >&2; cat "$log" >&2; rm -f "$log"; exit 1; }
  awk '{ printf "%.2f %.2f %d\n", $1, $2 + $3, $4 }' "$log"
  rm -f "$log"
}

ours=()
theirs=()
for ((k = 0; k < runs; ++k)); do
  ours+=("$(measure "$job" run "$dir" "$dir/ours.avi")")
  theirs+=("$(measure ffmpeg -y -v error -i "$dir/a.avi" -i "$dir/b.avi" -filter_complex \
    "[0:v][1:v]xfade=transition=fade:duration=1:offset=9[v];[0:a][1:a]acrossfade=d=1[a]" \
    -map "[v]" -map "[a]" -c:v mjpeg -q:v 3 -c:a pcm_s16le "$dir/ffmpeg.avi")")
done

# The run of median wall time.
median() { printf '%s\n' "$@" | sort -n -k1,1 | sed -n "$(( ($# + 1) / 2 ))p"; }
o=$(median "${ours[@]}")
t=$(median "${theirs[@]}")
printf '%-8s %8s %8s %10s\n' program wall_s cpu_s peak_MiB
read -r ow oc om <<<"$o"
read -r tw tc tm <<<"$t"
printf '%-8s %8.2f %8.2f %10.1f\n' ours "$ow" "$oc" "$(echo "$om / 1024" | bc -l)"
printf '%-8s %8.2f %8.2f %10.1f\n' ffmpeg "$tw" "$tc" "$(echo "$tm / 1024" | bc -l)"
printf '%-8s %8.2f %8.2f %10.2f\n' ratio "$(echo "$ow / $tw" | bc -l)" "$(echo "$oc / $tc" | bc -l)" "$(echo "$om / $tm" | bc -l)"
echo "(median of $runs alternating runs; all runs: ours ${ours[*]// /,}; ffmpeg ${theirs[*]// /,})"
