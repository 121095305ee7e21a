#!/usr/bin/env bash
# QUILLMAR benchmarks: times quillmar against reference commands on the same
# machine, on the same files, in one run, and prints one line per figure.
#
#   bench/run.sh            full scale (1 GiB log, 64 MiB /DEBUG log, 1,000,000 calls)
#   bench/run.sh --small    quick check (BENCH_SCALE=small does the same)
#   bench/run.sh --clean    remove the work folder (build, inputs, run folders)
#
# Environment (all optional):
#   BENCH_SCALE=full|small   sizes below, unless set one by one
#   BENCH_DIR                work folder            (default /tmp/quillmar-bench)
#   BENCH_RUNS               timed runs per command (full 5, small 3; 1 warm-up run more)
#   BENCH_SEED               generator seed         (default 1)
#   BENCH_PROFILE            standard, or dense: calls of launches alone, about half the
#                            lines a logon, launch or return line (benchgen --dense)
#   BENCH_BIG                log for the speed figures          (full 1G,   small 32M)
#   BENCH_DEBUG_SIZE         log for the /DEBUG figure          (full 64M,  small 8M)
#   BENCH_CALLS              calls of the user-file log         (full 1000000, small 50000)
#   BENCH_RECORDS            records of USERS.DAT               (full 500000, small 50000)
#   BENCH_UNKNOWN            share of those calls by callers not in USERS.DAT (default 0.5)
#   BENCH_MEM_SIZES          logs for the peak memory figures   (full "1M 1G 4G", small "1M 4M 32M")
#   BENCH_LINES_SIZE         LF-only and 64-byte-line logs of the memory figures (full 256M, small 8M)
#   BENCH_PIN_CPU            the processor of the pinned figures (default the last one)
#   BENCH_ULIMIT_KB          address-space limit of the ulimit -v figure (default 64000)
#   BENCH_ULIMIT_RUNS        runs under that limit                 (full 10, small 3)
#   BENCH_PATH_FILES         files of the folder under the PATH  (full 20000, small 2000)
#   BENCH_PATH_ENTRIES       PATH folders that are not there     (full 4000,  small 400)
#   BENCH_NODES              node logs the speed log is cut into for the LOG= wildcard figure (default 16)
#   BENCH_NODE_COUNTS        node logs of the memory figures     (full "16 256 4096", small "4 64 256")
#   BENCH_QUILLMAR           use this binary instead of building one
#   BENCH_CLEAN=1            remove the generated inputs at the end
#   BENCH_TIMER=loop         time with a shell loop even when hyperfine is there
#
# Generated inputs are kept under BENCH_DIR and reused by later runs with the
# same size, seed and generator source.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(dirname "$here")

scale=${BENCH_SCALE:-full}
for arg in "$@"; do
  case $arg in
    --small) scale=small ;;
    --full) scale=full ;;
    --clean) rm -rf "${BENCH_DIR:-/tmp/quillmar-bench}"; echo "removed ${BENCH_DIR:-/tmp/quillmar-bench}"; exit 0 ;;
    -h|--help) sed -n '2,28p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done
case $scale in
  full)  d_big=1G;  d_dbg=64M; d_calls=1000000; d_rec=500000; d_mem="1M 1G 4G"; d_lines=256M; d_runs=5; d_ul=10; d_pf=20000; d_pe=4000 ;;
  small) d_big=32M; d_dbg=8M;  d_calls=50000;   d_rec=50000;  d_mem="1M 4M 32M"; d_lines=8M;   d_runs=3; d_ul=3;  d_pf=2000;  d_pe=400 ;;
  *) echo "run.sh: BENCH_SCALE must be full or small" >&2; exit 2 ;;
esac
work=${BENCH_DIR:-/tmp/quillmar-bench}
runs=${BENCH_RUNS:-$d_runs}
seed=${BENCH_SEED:-1}
profile=${BENCH_PROFILE:-standard}
case $profile in
  standard) gen_profile=() ;;
  dense) gen_profile=(--dense) ;;
  *) echo "run.sh: BENCH_PROFILE must be standard or dense" >&2; exit 2 ;;
esac
big=${BENCH_BIG:-$d_big}
dbg=${BENCH_DEBUG_SIZE:-$d_dbg}
calls=${BENCH_CALLS:-$d_calls}
records=${BENCH_RECORDS:-$d_rec}
unknown=${BENCH_UNKNOWN:-0.5}
mem_sizes=${BENCH_MEM_SIZES:-$d_mem}
lines_size=${BENCH_LINES_SIZE:-$d_lines}
pin=${BENCH_PIN_CPU:-$(( $(nproc 2>/dev/null || echo 1) - 1 ))}
ulimit_kb=${BENCH_ULIMIT_KB:-64000}
ulimit_runs=${BENCH_ULIMIT_RUNS:-$d_ul}
path_files=${BENCH_PATH_FILES:-$d_pf}
path_entries=${BENCH_PATH_ENTRIES:-$d_pe}
nodes=${BENCH_NODES:-16}
if [[ $scale == full ]]; then d_nc="16 256 4096"; else d_nc="4 64 256"; fi
node_counts=${BENCH_NODE_COUNTS:-$d_nc}
export LC_ALL=C

die() { echo "run.sh: $*" >&2; exit 1; }
note() { echo "  .. $*" >&2; }

# ------------------------------------------------------------------ tools

if ! command -v hyperfine >/dev/null || [[ ! -x /usr/bin/time ]]; then
  if [[ $(id -u) == 0 ]] && command -v apt-get >/dev/null; then
    note "installing hyperfine and time"
    apt-get install -y hyperfine time >/dev/null 2>&1 ||
      { apt-get update >/dev/null 2>&1 && apt-get install -y hyperfine time >/dev/null 2>&1; } || true
  fi
fi
timer=loop
if [[ ${BENCH_TIMER:-} != loop ]] && command -v hyperfine >/dev/null; then timer=hyperfine; fi
hf_shell=()
if [[ $timer == hyperfine ]] && hyperfine --help 2>/dev/null | grep -q -- '--shell'; then
  hf_shell=(--shell=none)
fi

mkdir -p "$work"
cxx=${CXX:-$(command -v g++ || command -v clang++ || command -v c++)} || die "no C++ compiler"

# ------------------------------------------------------------------ build

if [[ -n ${BENCH_QUILLMAR:-} ]]; then
  quillmar=$(realpath "$BENCH_QUILLMAR")
else
  note "building quillmar (Release) in $work/build"
  cmake -S "$root" -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DQUILLMAR_TESTS=OFF \
    >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; die "cmake failed"; }
  cmake --build "$work/build" -j"$(nproc 2>/dev/null || echo 4)" >>"$work/build.log" 2>&1 ||
    { tail -40 "$work/build.log" >&2; die "build failed"; }
  quillmar=$work/build/quillmar
fi
[[ -x $quillmar ]] || die "no quillmar binary at $quillmar"

gen_src=$here/benchgen.cc
gen_tag=$(cksum <"$gen_src" | cut -d' ' -f1)
gen=$work/benchgen-$gen_tag
if [[ ! -x $gen ]]; then
  note "building the input generator"
  "$cxx" -O2 -std=c++17 -o "$gen.tmp" "$gen_src" || die "cannot build $gen_src"
  mv "$gen.tmp" "$gen"
fi
inputs=$work/inputs-$gen_tag
# Inputs and generators of an earlier generator source are of no more use.
for old in "$work"/inputs-* "$work"/benchgen-*; do
  if [[ -e $old && $old != "$inputs" && $old != "$gen" ]]; then rm -rf "$old"; fi
done
mkdir -p "$inputs"

# ------------------------------------------------------------------ helpers

bytes() {  # 1G, 64M, 10K or a plain count of bytes
  local v=$1
  case $v in
    *[gG]) echo $(( ${v%?} * 1024 * 1024 * 1024 )) ;;
    *[mM]) echo $(( ${v%?} * 1024 * 1024 )) ;;
    *[kK]) echo $(( ${v%?} * 1024 )) ;;
    *) echo "$v" ;;
  esac
}
label() {  # bytes -> 1GiB, 64MiB, ...
  awk -v b="$1" 'BEGIN {
    if (b >= 1073741824 && b % 1073741824 == 0) printf "%dGiB", b / 1073741824
    else if (b >= 1048576 && b % 1048576 == 0) printf "%dMiB", b / 1048576
    else if (b >= 1048576) printf "%.1fMiB", b / 1048576
    else printf "%dKiB", b / 1024 }'
}
mib() { awk -v b="$1" 'BEGIN { printf "%.1f MiB", b / 1048576 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "inf" }'; }
secs() { awk -v s="$1" 'BEGIN { printf (s < 0.1 ? "%.3f" : "%.2f"), s }'; }
# The load of the machine, for every figure: the other programs that ran.
load() { awk '{ printf "load %s", $1 }' /proc/loadavg 2>/dev/null || echo "load ?"; }

# A log of a given size: the path on stdout, generated once.
log_of_size() {
  local n; n=$(bytes "$1")
  local f=$inputs/log-$n-$profile-s$seed.log
  if [[ ! -s $f ]]; then
    note "generating $(label "$n") $profile log"
    "$gen" log --out "$f.tmp" --size "$n" --seed "$seed" "${gen_profile[@]}" 2>>"$work/gen.log" ||
      die "generator failed (see $work/gen.log)"
    mv "$f.tmp" "$f"
  fi
  echo "$f"
}
# The log of a given size with its line ends made LF alone, or every line
# cut or padded to 62 characters and CR LF (64 bytes): lines that end where
# reads end, which once made the buffers grow.
log_of_form() {
  local form=$1 n; n=$(bytes "$2")
  local f=$inputs/log-$n-$form-$profile-s$seed.log
  if [[ ! -s $f ]]; then
    local src; src=$(log_of_size "$2")
    note "making $(label "$n") log of $form lines"
    case $form in
      lf) tr -d '\r' <"$src" | head -c "$n" >"$f.tmp" ;;
      64b) tr -d '\r' <"$src" | awk '{ printf "%-62.62s\r\n", $0 }' | head -c "$n" >"$f.tmp" ;;
    esac
    mv "$f.tmp" "$f"
  fi
  echo "$f"
}
users_file() {
  local f=$inputs/users-$records-s$seed.dat
  if [[ ! -s $f ]]; then
    note "generating USERS.DAT of $records records"
    "$gen" users --out "$f.tmp" --records "$records" --seed "$seed" 2>>"$work/gen.log" ||
      die "generator failed (see $work/gen.log)"
    mv "$f.tmp" "$f"
  fi
  echo "$f"
}
log_of_calls() {
  local f=$inputs/calls-$calls-u$unknown-r$records-s$seed.log
  if [[ ! -s $f ]]; then
    note "generating log of $calls calls, share $unknown by callers not in USERS.DAT"
    "$gen" log --out "$f.tmp" --calls "$calls" --unknown "$unknown" --records "$records" \
      --seed "$seed" 2>>"$work/gen.log" ||
      die "generator failed (see $work/gen.log)"
    mv "$f.tmp" "$f"
  fi
  echo "$f"
}

# A run folder with QUILLMAR.CFG for a log (and USERS.DAT when given).
run_dir() {
  local name=$1 log=$2 users=${3:-}
  local d=$work/run-$name
  rm -rf "$d"
  mkdir -p "$d/TRIBBS/MWORK"
  if [[ -n $users ]]; then cp "$users" "$d/TRIBBS/MWORK/USERS.DAT"; fi
  printf 'BBS=Benchmark Hill BBS\r\nLOG=%s\r\nMAX=20\r\nANSI=DOORS.ANS\r\nASCII=DOORS.ASC\r\nDIR=%s\r\n' \
    "$log" "$d/TRIBBS" >"$d/QUILLMAR.CFG"
  echo "$d"
}

# Runs quillmar once in folder $1 with the switches that follow and checks
# that it finished and that the bulletin lists doors. Prints the row count.
check_run() {
  local d=$1; shift
  rm -f "$d/DOORS.ANS" "$d/DOORS.ASC"
  local out rc=0
  out=$(cd "$d" && "$quillmar" "$@" 2>&1) || rc=$?
  [[ $rc == 0 ]] || die "quillmar $* in $d exited with $rc: $out"
  [[ -s $d/DOORS.ASC && -s $d/DOORS.ANS ]] || die "quillmar $* in $d wrote no bulletins: $out"
  # The ASCII bulletin: 6 lines of title and headers, the rows, an empty line
  # and the footer without a line end.
  local rows=$(( $(wc -l <"$d/DOORS.ASC") - 7 ))
  (( rows > 0 )) || die "quillmar $* in $d listed no doors: $out"
  echo "$rows"
}

warm() { local f; for f in "$@"; do dd if="$f" of=/dev/null bs=4M status=none; done; }

# Times a command run in folder $1 with hyperfine, its figures exported as
# the option $2 (--export-csv, --export-json) asks into the file $3.
hyperfine_in() {
  local d=$1 export=$2 file=$3; shift 3
  local cmd
  cmd=$(printf '%q ' "$@")
  (cd "$d" && hyperfine "${hf_shell[@]}" --output=pipe --warmup 1 --runs "$runs" "$export" "$file" -- "$cmd") \
    >>"$work/hyperfine.log" 2>&1 || die "timing failed: $* (see $work/hyperfine.log)"
}

# The median of the numbers on standard input, one a line.
median_of() {
  sort -g | awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else printf "%.6f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Median wall time in seconds of a command run in folder $1.
median() {
  local d=$1; shift
  if [[ $timer == hyperfine ]]; then
    hyperfine_in "$d" --export-csv "$work/hyperfine.csv" "$@"
    awk -F, 'NR == 2 { print $(NF - 4) }' "$work/hyperfine.csv"
  else
    local i t0 t1 times=()
    for ((i = 0; i <= runs; i++)); do
      t0=$(date +%s.%N)
      (cd "$d" && "$@") >"$work/loop.out" 2>&1 || die "command failed: $*"
      t1=$(date +%s.%N)
      ((i == 0)) || times+=("$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f", b - a }')")
    done
    printf '%s\n' "${times[@]}" | median_of
  fi
}

# Processor time (user and system) in seconds of a command run in folder $1,
# over the timed runs: hyperfine's mean, which it measures to the
# microsecond, else the median of GNU time's (to the hundredth of a second).
cpu_time() {
  local d=$1; shift
  if [[ $timer == hyperfine ]]; then
    hyperfine_in "$d" --export-json "$work/hyperfine.json" "$@"
    awk -F'[:,]' '/"user":/ && u == "" { u = $2 } /"system":/ && s == "" { s = $2 }
      END { printf "%.4f\n", u + s }' "$work/hyperfine.json"
    return
  fi
  local i times=()
  for ((i = 0; i <= runs; i++)); do
    (cd "$d" && /usr/bin/time -f '%U %S' -o "$work/cpu.out" "$@" >/dev/null 2>&1) ||
      die "command failed: $*"
    ((i == 0)) || times+=("$(awk '{ printf "%.3f", $1 + $2 }' "$work/cpu.out")")
  done
  printf '%s\n' "${times[@]}" | median_of
}

# Peak resident memory in bytes of one quillmar run in folder $1.
peak() {
  local d=$1; shift
  if [[ -x /usr/bin/time ]]; then
    # A run that fails still has a peak (a log cut to 64-byte lines may
    # hold a launch line that cannot be cut).
    (cd "$d" && /usr/bin/time -f %M -o "$work/time.out" "$quillmar" "$@" >/dev/null 2>&1) || true
    echo $(( $(tail -1 "$work/time.out") * 1024 ))
  else
    (cd "$d" && python3 -c '
import resource, subprocess, sys
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss * 1024)' "$quillmar" "$@") ||
      die "quillmar $* failed in $d"
  fi
}

# ------------------------------------------------------------------ inputs

big_log=$(log_of_size "$big")
dbg_log=$(log_of_size "$dbg")
users=$(users_file)
calls_log=$(log_of_calls)
mem_logs=()
for s in $mem_sizes; do mem_logs+=("$(log_of_size "$s")"); done

big_n=$(stat -c %s "$big_log")
dbg_n=$(stat -c %s "$dbg_log")
users_n=$(stat -c %s "$users")

if [[ -n ${BENCH_QUILLMAR:-} ]]; then
  rev="binary $quillmar"
else
  rev="commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)"
  if [[ -n $(git -C "$root" status --porcelain -- src CMakeLists.txt 2>/dev/null) ]]; then rev+=" (modified sources)"; fi
fi
cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
echo "QUILLMAR benchmark, $scale scale: $rev, $(date '+%Y-%m-%d %H:%M'), ${cpu:-unknown CPU}, $(nproc 2>/dev/null || echo '?') CPUs, $(load)"
echo "profile: $profile"
echo "timer: $timer, median of $runs runs after 1 warm-up run; page cache warmed before each group"

# ------------------------------------------------------------------ speed, no /DEBUG

d=$(run_dir speed "$big_log")
rows=$(check_run "$d")
warm "$big_log"
t_q=$(median "$d" "$quillmar")
t_wc=$(median "$d" wc -l "$big_log")
t_grep=$(median "$d" grep -c -F 'Executed door:' "$big_log")
t_cat=$(median "$d" sh -c 'cat "$1" >/dev/null' sh "$big_log")
L=$(label "$big_n")
echo "$L no-debug: quillmar $(secs "$t_q") s, wc -l $(secs "$t_wc") s, ratio $(ratio "$t_q" "$t_wc") ($(load))"
# The floor: the file read from the page cache and thrown away.
echo "$L no-debug: cat $(secs "$t_cat") s, wc -l $(secs "$t_wc") s, ratio $(ratio "$t_cat" "$t_wc") ($(load))"
echo "$L no-debug: quillmar $(secs "$t_q") s, grep -c -F 'Executed door:' $(secs "$t_grep") s, ratio $(ratio "$t_q" "$t_grep") ($(load))"
note "$rows bulletin rows"
# One processor: what the program costs where no other core can help.
if command -v taskset >/dev/null; then
  t_q=$(median "$d" taskset -c "$pin" "$quillmar")
  t_wc=$(median "$d" taskset -c "$pin" wc -l "$big_log")
  echo "$L pinned to CPU $pin: quillmar $(secs "$t_q") s, wc -l $(secs "$t_wc") s, ratio $(ratio "$t_q" "$t_wc") ($(load))"
  # How the spans spread: eight processors against two.
  if (( $(nproc 2>/dev/null || echo 1) >= 8 )); then
    t_8=$(median "$d" taskset -c 0-7 "$quillmar")
    t_2=$(median "$d" taskset -c 0-1 "$quillmar")
    echo "$L on 8 processors $(secs "$t_8") s, on 2 $(secs "$t_2") s, ratio $(ratio "$t_8" "$t_2") ($(load))"
  fi
fi
# Processor time, all threads together.
if [[ $timer == hyperfine || -x /usr/bin/time ]]; then
  c_q=$(cpu_time "$d" "$quillmar")
  c_wc=$(cpu_time "$d" wc -l "$big_log")
  echo "$L processor time: quillmar $(secs "$c_q") s, wc -l $(secs "$c_wc") s, ratio $(ratio "$c_q" "$c_wc") ($(load))"
fi
# An address-space limit, as cron jobs on shared hosts have: every run must
# end well, with the bulletins of a run without the limit.
cp "$d/DOORS.ASC" "$work/unlimited.asc"
ok=0
for ((i = 0; i < ulimit_runs; i++)); do
  rm -f "$d/DOORS.ASC"
  if (cd "$d" && ulimit -v "$ulimit_kb" && "$quillmar" >/dev/null 2>&1) &&
    cmp -s "$d/DOORS.ASC" "$work/unlimited.asc"; then ok=$((ok + 1)); fi
done
echo "$L under ulimit -v $ulimit_kb: $ok of $ulimit_runs runs ended well ($(load))"

# ------------------------------------------------------------------ /DEBUG

d=$(run_dir debug "$dbg_log")
rows=$(check_run "$d" /DEBUG)
tmp_n=$(stat -c %s "$d/QUILLMAR.TMP" 2>/dev/null || echo 0)
(( tmp_n > 0 )) || die "quillmar /DEBUG wrote no QUILLMAR.TMP"
warm "$dbg_log"
t_q=$(median "$d" "$quillmar" /DEBUG)
t_cp=$(median "$d" cp "$dbg_log" "$d/copy")
rm -f "$d/copy"
echo "$(label "$dbg_n") /DEBUG: quillmar $(secs "$t_q") s, cp $(secs "$t_cp") s, ratio $(ratio "$t_q" "$t_cp") (QUILLMAR.TMP $(mib "$tmp_n"), $(load))"
note "$rows bulletin rows"

# ------------------------------------------------------------------ /E with a large user file

d=$(run_dir users "$calls_log" "$users")
rows_e=$(check_run "$d" /E=100)
cp "$d/DOORS.ASC" "$d/with-e.asc"
rows=$(check_run "$d")
if cmp -s "$d/DOORS.ASC" "$d/with-e.asc"; then
  note "warning: /E=100 left the bulletin unchanged; no caller was excluded"
fi
warm "$calls_log" "$d/TRIBBS/MWORK/USERS.DAT"
t_e=$(median "$d" "$quillmar" /E=100)
t_n=$(median "$d" "$quillmar")
echo "USERS.DAT $records records, $calls calls ($(awk -v u="$unknown" 'BEGIN { printf "%g%%", u * 100 }') by callers not in it): quillmar /E=100 $(secs "$t_e") s, without /E $(secs "$t_n") s, ratio $(ratio "$t_e" "$t_n") ($(load))"
note "$rows_e bulletin rows with /E=100, $rows without"

# ------------------------------------------------------------------ a long PATH

# QUILLMAR.CFG in the last folder of a PATH whose other folders are not
# there, all under one large folder: each is looked for case-insensitively
# among that folder's entries, which should be listed once.
top=$work/path-top
rm -rf "$top"
mkdir -p "$top/cfg"
(cd "$top" && seq -f 'file%.0f' "$path_files" | xargs touch)
printf '*************************\r\nJohn Doe logged on at 06/14/93 21:02\r\nCall Number 1.\r\nExecuted door: CHESS at 21:05\r\nReturned from door at 21:35\r\n' >"$top/LOG.TXT"
d=$(run_dir path "$top/LOG.TXT")
mv "$d/QUILLMAR.CFG" "$top/cfg/"
# Folders named relative to the run folder, and short: one string of the
# environment or of a command line may hold at most 128 KiB (MAX_ARG_STRLEN),
# which 4,000 absolute paths under a deep work folder pass.
rel_top=../$(basename "$top")
long_path=$(seq -f "$rel_top/m%.0f" "$path_entries" | paste -sd:):$rel_top/cfg
(( ${#long_path} < 131072 - 64 )) ||
  die "a PATH of $path_entries folders is ${#long_path} bytes, more than one string may hold; lower BENCH_PATH_ENTRIES"
t_q=$(median "$d" env "PATH=$long_path" "$quillmar")
t_ls=$(median "$d" ls -f "$top")
echo "PATH of $path_entries folders not there under a folder of $path_files files: quillmar $(secs "$t_q") s, ls -f of that folder $(secs "$t_ls") s, ratio $(ratio "$t_q" "$t_ls")"
rm -rf "$top"

# ------------------------------------------------------------------ node logs

# The speed log cut at line ends into node logs NODE0000.LOG, ... in a
# folder of their own, named by LOG=NODE*.LOG: read as fast as the one log.
node_logs() {
  local n=$1 dir=$work/nodes-$1
  rm -rf "$dir"
  mkdir -p "$dir"
  split -n "l/$n" -a 4 -d --additional-suffix=.LOG "$big_log" "$dir/NODE"
  echo "$dir"
}
nd=$(node_logs "$nodes")
d=$(run_dir nodes "$nd/NODE*.LOG")
check_run "$d" >/dev/null
cp "$d/DOORS.ASC" "$work/nodes.asc"
d1=$(run_dir speed "$big_log")
check_run "$d1" >/dev/null
cmp -s "$d1/DOORS.ASC" "$work/nodes.asc" ||
  note "warning: the node logs gave other bulletins than the one log (calls cut where the log was split)"
warm "$nd"/NODE*.LOG
t_n=$(median "$d" "$quillmar")
warm "$big_log"
t_1=$(median "$d1" "$quillmar")
echo "$L in $nodes node logs (LOG=NODE*.LOG): quillmar $(secs "$t_n") s, the one log $(secs "$t_1") s, ratio $(ratio "$t_n" "$t_1") ($(load))"
if [[ $timer == hyperfine || -x /usr/bin/time ]]; then
  c_n=$(cpu_time "$d" "$quillmar")
  c_1=$(cpu_time "$d1" "$quillmar")
  echo "$L in $nodes node logs: processor time $(secs "$c_n") s, the one log $(secs "$c_1") s, ratio $(ratio "$c_n" "$c_1") ($(load))"
fi
rm -rf "$nd"

# ------------------------------------------------------------------ peak memory

for n in $node_counts; do
  nd=$(node_logs "$n")
  d=$(run_dir "mem-nodes" "$nd/NODE*.LOG")
  check_run "$d" >/dev/null
  m=$(peak "$d")
  echo "peak memory, $L in $n node logs: $(mib "$m") ($(load))"
  rm -rf "$nd"
done

i=0
for s in $mem_sizes; do
  f=${mem_logs[$i]}
  i=$((i + 1))
  d=$(run_dir "mem$i" "$f")
  check_run "$d" >/dev/null
  m=$(peak "$d")
  echo "peak memory, $(label "$(stat -c %s "$f")") log: $(mib "$m") ($(load))"
done
for form in lf 64b; do
  for s in 1M "$lines_size"; do
    f=$(log_of_form "$form" "$s")
    d=$(run_dir "mem-$form" "$f")
    (cd "$d" && "$quillmar" >/dev/null 2>&1) || true  # a log of 64-byte lines need not list doors
    m=$(peak "$d")
    echo "peak memory, $(label "$(stat -c %s "$f")") log of $form lines: $(mib "$m") ($(load))"
  done
done
d=$work/run-users
m=$(peak "$d")
echo "peak memory, $calls-call log without /E: $(mib "$m")"
m=$(peak "$d" /E=100)
echo "peak memory, $calls-call log with /E=100: $(mib "$m") (USERS.DAT $(mib "$users_n"), the bar its size + 16 MiB)"

# ------------------------------------------------------------------ end

rm -rf "$work"/run-*
if [[ ${BENCH_CLEAN:-} == 1 ]]; then
  rm -rf "$inputs"
  note "removed the generated inputs"
else
  note "inputs kept in $inputs for the next run (bench/run.sh --clean removes them)"
fi
