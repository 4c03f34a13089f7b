#!/usr/bin/env bash
# BRDPACK and DORPACK on captures a hostile board or door could send: one line of 1 GB,
# 512 MB of NUL bytes without a line end (a door message never closed), and one message of
# ten million lines. Peak resident memory of the conversion (GNU time), target under 8 MB
# whatever the input; the time is for information. Inputs are generated as they are written,
# one at a time, and removed once measured.
set -euo pipefail
source "$(dirname "$0")/lib.sh" "$@"

boardHead() {
  printf '   THE HOSTILE BOARD          03-15-91\r\n   Capture\r\n\r\n'
  printf 'Date: 03-14-91 (21:05)              Number: 1\r\n  To: JOHN DOE\r\n'
  printf 'From: SAM SENDER\r\nSubj: LONG\r\nConf: MAIN BOARD (0)\r\n\r\n'
}
doorHead() {
  printf 'Mail for JOHN DOE\r\nDate: 03-15-91\r\nBoard: The Hostile Door\r\n----\r\n'
  printf '** Mail Area: Main Board\r\n----\r\n'
  printf 'Date: 03-14-91 (21:05)              Number: 1\r\n  To: JOHN DOE\r\n'
  printf 'From: SAM SENDER\r\nSubj: LONG\r\n----\r\n'
}
# The message's body: "line" (1 GiB of letters, then a line end), "nuls" (512 MiB of NUL
# bytes, the end of the capture) or "lines" (ten million short lines).
body() {
  case $1 in
    line) head -c $((1 << 30)) /dev/zero | tr '\0' 'x' && printf '\r\n' ;;
    nuls) head -c $((512 << 20)) /dev/zero ;;
    lines) awk 'BEGIN { for (i = 0; i < 10000000; i++) print "A line of the message body." }' ;;
  esac
}
capture() {  # program body -> the capture on standard output
  if [ "$1" = brdpack ]; then
    boardHead
    body "$2"
  else
    doorHead
    body "$2"
    if [ "$2" != nuls ]; then printf '\xff\r\n'; fi  # the closing line
  fi
}

declare -A label=([line]="1 GB line" [nuls]="512 MB without line ends" [lines]="10,000,000-line message")
echo "Hostile captures: peak memory of the conversion (GNU time; target under 8 MB)"
for program in brdpack dorpack; do
  for kind in line nuls lines; do
    capture "$program" "$kind" >"$tmp/HOSTILE.IN"
    rm -rf "$tmp/conv" && mkdir "$tmp/conv"
    /usr/bin/time -f %M -o "$tmp/peak" "$build/bench/timer" "$program" "$tmp/HOSTILE.IN" "$tmp/conv" \
      >"$tmp/timer.out"
    kb=$(tail -1 "$tmp/peak")
    dat=$(stat -c %s "$tmp/conv/MESSAGES.DAT")
    echo "  ${program^^} ${label[$kind]}: ${kb} kB, $(cut -d' ' -f1 "$tmp/timer.out")s," \
      "MESSAGES.DAT $((dat >> 20)) MB: $(verdict "$kb" 8191)"
    rm -rf "$tmp/conv" "$tmp/HOSTILE.IN"
  done
done
