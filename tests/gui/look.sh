#!/usr/bin/env bash
# Screenshots of the sequencer screen under Xvfb: look.sh <build dir> <out dir>
set -euo pipefail
build=$1
out=$2
mkdir -p "$out"
for s in demo four note; do
  xvfb-run -a -s "-screen 0 800x480x24" bash -c "
    cd '$build' && ./tests/gui/sequencer_look $s 3 & pid=\$!
    sleep 2
    import -window root '$out/seq-sequencer-$s.png'
    wait \$pid"
done
