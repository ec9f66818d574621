#!/usr/bin/env bash
# compile_launcher.sh SOURCE_DIR CCACHE COMPILER ARGS...   (run by the build in the build folder)
# Compiles through the compiler cache so that a clone in another folder finds what an earlier build left there.
# Two things would tie a cached object to the folder it was built in: the build system names the precompiled
# header with its absolute path in arguments the cache cannot read, and a precompiled header records the folder
# it was built in. So those arguments are given relative to the build folder, and each precompiled header gets
# a digest of what went into it, free of folder names (<header>.pch.sum), which the cache takes in the header's
# place. A precompiled header itself is always compiled.
set -u
source_dir=$1 ccache=$2
# Objects compiled with a precompiled header are cached only when ccache may overlook the header's macros and its
# time stamps (the header is built again in every build tree). (Set here rather than through `cmake -E env`, which
# took longer to start than a cached compile takes.)
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
shift 2
build_dir=$PWD

args=() output="" depfile="" emit_pch=0 prev=""
for a in "$@"; do
  if [ "$prev" = "-Xclang" ]; then
    case $a in
      "$build_dir"/*) a=${a#"$build_dir"/} ;;
      -emit-pch) emit_pch=1 ;;
    esac
  fi
  case $prev in
    -o) output=$a ;;
    -MF) depfile=$a ;;
  esac
  args+=("$a")
  prev=$a
done

if [ $emit_pch = 0 ]; then
  CCACHE_PCH_EXTSUM=1 exec "$ccache" "${args[@]}"
fi

rm -f "$output.sum"
"${args[@]}" || exit
[ -n "$depfile" ] && [ -f "$depfile" ] || exit 0
# The digest: the command, and every file the header was built from with its contents, folder names replaced.
normalise() { sed -e "s|$build_dir|@build|g" -e "s|$source_dir|@source|g"; }
{
  printf '%s\n' "${args[@]}" | normalise
  # The dependency file lists its target, a colon and the inputs, with continued lines.
  # One sha256sum for all of them: a process per header (several hundred) took longer than the header itself.
  tr -s ' \\\n' '\n\n\n' <"$depfile" | tail -n +2 | sed '/^$/d' | sort -u | while IFS= read -r f; do
    [ -f "$f" ] && printf '%s\0' "$f"
  done | xargs -0 -r sha256sum | normalise
} | sha256sum >"$output.sum.tmp" && mv "$output.sum.tmp" "$output.sum"
