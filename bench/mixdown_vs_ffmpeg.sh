#!/usr/bin/env bash
# Run by hand, not in CI: mixes two tracks of the same length with the plug-in's mixdown and with ffmpeg,
# side by side on the same tracks, and prints wall time and peak memory of each (from /usr/bin/time -v).
#   bench/mixdown_vs_ffmpeg.sh [SECONDS ...]     default: 600 3600 (ten minutes and one hour)
# Needs a build (scripts/test or cmake --build build) and ffmpeg. The tracks take 4 bytes a frame:
# two one-hour tracks are 460 MB, written under TMPDIR and deleted at the end.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
RUN=${TESSALINE_BUILD_DIR:-$ROOT/build}/bin/mixdown_run
[[ -x $RUN ]] || { echo "build first: $RUN is missing" >&2; exit 1; }
lengths=("$@"); [[ ${#lengths[@]} -gt 0 ]] || lengths=(600 3600)

W=$(mktemp -d "${TMPDIR:-/tmp}/mixbench.XXXXXX")
trap 'rm -rf "$W"' EXIT

# Runs a command under /usr/bin/time -v; prints "wall_seconds peak_kb".
measure() {
  /usr/bin/time -v "$@" >/dev/null 2>"$W/time.txt" || { cat "$W/time.txt" >&2; exit 1; }
  local wall rss
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$W/time.txt")
  rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$W/time.txt")
  echo "$wall $rss"
}

printf '%-8s %-8s %10s %12s %10s\n' length tool wall_s peak_MB out_kB
for len in "${lengths[@]}"; do
  "$RUN" gen "$len" "$W/a.caf" 1
  "$RUN" gen "$len" "$W/b.caf" 2
  # Once each beforehand, so both read the tracks from the page cache.
  cat "$W/a.caf" "$W/b.caf" >/dev/null

  read -r wall rss < <(measure "$RUN" mix "$W/a.caf" "$W/b.caf" "$W/ours.m4a")
  printf '%-8s %-8s %10.2f %12.1f %10d\n' "${len}s" mixdown "$wall" "$(echo "$rss/1024" | bc -l)" $(( $(stat -c %s "$W/ours.m4a") / 1024 ))

  read -r wall rss < <(measure ffmpeg -nostdin -v error -y -i "$W/a.caf" -i "$W/b.caf" \
      -filter_complex amix=inputs=2:normalize=0 -ar 16000 -ac 1 -c:a aac -b:a 32k "$W/ffmpeg.m4a")
  printf '%-8s %-8s %10.2f %12.1f %10d\n' "${len}s" ffmpeg "$wall" "$(echo "$rss/1024" | bc -l)" $(( $(stat -c %s "$W/ffmpeg.m4a") / 1024 ))
  rm -f "$W"/*.caf "$W"/*.m4a
done
