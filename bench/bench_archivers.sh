#!/usr/bin/env bash
# Whole runs on the kit's own archiver against Info-ZIP alone on the same files, alternated:
# BRDPACK and DORPACK on a 64 MB input against zip -6 of the packet files, on one core (taskset
# and one thread), on 2 threads, and with the run's own count on a machine of 4 or more cores
# (threads stand for cores: the machine must have them to spare); BRDPOST and DORPOST on a
# 64 MB reply against unzip of the reply packet and CONTROL.DAT; a typical run (a 200 KB
# capture, a reply of about 50 letters) against zip or unzip alone; the peak memory of the
# whole runs. Targets: 64 MB packers at most 1.0x on one core, 0.6x on 2, 0.3x on 4 or more;
# their packet within 0.5 % of zip -6's size; 64 MB reply runs at most 0.5x of unzip; typical
# runs at most 1.0x; peak memory under 8 MB.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"
cores=$(nproc)

mkdir -p "$tmp/start" "$tmp/mail" "$tmp/reply" "$tmp/kest" "$tmp/pack"
"$build/bin/kestcfg" "$tmp/kest/KESTRL.CFG" --name "JOHN DOE" --packet-dir "$tmp/mail" \
  --reply-dir "$tmp/reply" --remove-work 1
"$build/bench/gen_capture" "$tmp/mail/BIG.CAP" 64M 20
"$build/bench/gen_capture" "$tmp/mail/TYPICAL.CAP" 200K 20
"$build/bench/gen_door" capture 64 "$tmp/pack/BIGDOOR.TXT"
(cd "$tmp/pack" && zip -q -j "$tmp/mail/BIGDOOR.ZIP" BIGDOOR.TXT && rm BIGDOOR.TXT)
"$build/bench/gen_reply" 64 "$tmp/pack/BIG.MSG" "$tmp/pack/CONTROL.DAT"
(cd "$tmp/pack" && zip -q -j "$tmp/reply/BIG.REP" BIG.MSG && zip -q -j "$tmp/mail/BIG.QWK" \
  CONTROL.DAT && rm BIG.MSG CONTROL.DAT)
"$build/bench/gen_reply" 0.05 "$tmp/pack/TYPICAL.MSG" "$tmp/pack/CONTROL.DAT"
(cd "$tmp/pack" && zip -q -j "$tmp/reply/TYPICAL.REP" TYPICAL.MSG &&
  zip -q -j "$tmp/mail/TYPICAL.QWK" CONTROL.DAT && rm TYPICAL.MSG CONTROL.DAT)
# The packet files of the packers, for zip alone.
for name in BIG TYPICAL; do
  mkdir "$tmp/files-$name"
  "$build/bench/timer" brdpack "$tmp/mail/$name.CAP" "$tmp/files-$name" >/dev/null
done
mkdir "$tmp/files-BIGDOOR"
(cd "$tmp/pack" && unzip -q "$tmp/mail/BIGDOOR.ZIP")
"$build/bench/timer" dorpack "$tmp/pack/BIGDOOR.TXT" "$tmp/files-BIGDOOR" >/dev/null
rm -f "$tmp/pack/BIGDOOR.TXT"

on=""       # taskset's cores for the runs, "" for all
threads=""  # KEST_ZIP_THREADS, "" for the processors
program() {  # PROGRAM BASE [COMMAND...]: a whole run, on the kit's own archiver
  local name=$1 base=$2
  shift 2
  (cd "$tmp/start" && env -u COMSPEC -u TERM -u KEST_ARCHIVERS -u KEST_ZIP_THREADS \
    KESTDIR="$tmp/kest" PATH="$build/bin:$PATH" ${threads:+KEST_ZIP_THREADS=$threads} \
    ${on:+taskset -c "$on"} "$@" "$name" "$base" 2>/dev/null)
}
zipAlone() {  # DIR: zip -6 of the packet files, as the packers' archiver does alone
  rm -f "$tmp/alone.zip"
  (cd "$1" && ${on:+taskset -c "$on"} zip -q -6 -j "$tmp/alone.zip" -- *)
}
unzipAlone() {  # BASE: what the archivers alone do in a reply run
  unpackRepliesAlone "$tmp/reply/$1.REP" "$tmp/mail/$1.QWK"
}
peak() {  # PROGRAM BASE: the run's peak memory in kB
  program "$1" "$2" /usr/bin/time -f %M -o "$tmp/peak" >/dev/null && tail -1 "$tmp/peak"
}

echo "Whole runs on the kit's own archiver against Info-ZIP alone (median of $runs, alternated)"
for packer in "BRDPACK BIG files-BIG" "DORPACK BIGDOOR files-BIGDOOR"; do
  read -r name base files <<<"$packer"
  echo "  $name, 64 MB:"
  for n in 1 2 own; do
    if [ "$n" != own ] && [ "$n" -gt "$cores" ] || { [ "$n" = own ] && [ "$cores" -lt 4 ]; }; then
      echo "    $n: not measured, the machine has $cores cores"
      continue
    fi
    on=$([ "$n" = 1 ] && echo 0 || true) threads=$([ "$n" = own ] || echo "$n")
    run() { program "$name" "$base"; }
    alone() { zipAlone "$tmp/$files"; }
    alternate run alone
    case $n in
      1) reportRatio "  one core: whole run" "$first_t" "zip -6 alone" "$second_t" 1.0 ;;
      2) reportRatio "  2 threads: whole run" "$first_t" "zip -6 alone" "$second_t" 0.6 ;;
      own) reportRatio "  the run's own count ($cores cores): whole run" "$first_t" \
        "zip -6 alone" "$second_t" 0.3 ;;
    esac
  done
  on="" threads=""
  program "$name" "$base" >/dev/null
  zipAlone "$tmp/$files"
  own=$(stat -c %s "$tmp/mail/$base.QWK") zip=$(stat -c %s "$tmp/alone.zip")
  diff=$(awk -v a="$own" -v b="$zip" 'BEGIN { printf "%.2f", (a - b) * 100 / b }')
  echo "    packet $own bytes, zip -6's $zip: ${diff} % (target at most 0.5 %):" \
    "$(verdict "$diff" 0.5)"
  echo "    peak memory of the whole run: $(peak "$name" "$base") kB ($cores processors):" \
    "$(verdict "$(peak "$name" "$base")" 8191) (under 8 MB)"
done
for reply in BRDPOST DORPOST; do
  run() { program "$reply" BIG; }
  alone() { unzipAlone BIG; }
  alternate run alone
  reportRatio "$reply, 64 MB reply: whole run" "$first_t" "unzip alone" "$second_t" 0.5
  echo "    peak memory of the whole run: $(peak "$reply" BIG) kB:" \
    "$(verdict "$(peak "$reply" BIG)" 8191) (under 8 MB)"
done
run() { program BRDPACK TYPICAL; }
alone() { zipAlone "$tmp/files-TYPICAL"; }
alternate run alone
reportRatio "BRDPACK, 200 KB capture: whole run" "$first_t" "zip alone" "$second_t" 1.0
run() { program BRDPOST TYPICAL; }
alone() { unzipAlone TYPICAL; }
alternate run alone
reportRatio "BRDPOST, reply of about 50 letters: whole run" "$first_t" "unzip alone" "$second_t" 1.0
