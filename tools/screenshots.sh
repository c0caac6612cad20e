#!/usr/bin/env bash
# The store's screenshots, taken by the game itself in its window (under Xvfb, or SDL's
# offscreen driver where there is no xvfb-run): the main menu, a day in the street and the gun
# list, as packaging/screenshots/{menu,day,guns}.png. Each comes from a journal replayed in the
# window, so the same build takes the same pictures.
# Usage: tools/screenshots.sh [PROGRAM [OUTPUT_DIR]]   (default: build/undead-days, packaging/screenshots)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
program=${1:-$root/build/undead-days}
out=${2:-$root/packaging/screenshots}
[[ -x $program ]] || { echo "screenshots: $program is not built" >&2; exit 1; }
mkdir -p "$out"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/ud-screenshots.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
version=$("$program" --version | sed -n 's/^undead-days //p')
step=0.016666668

# journal FILE FRAMES [FRAME X Y]...: FRAMES frames of 1/60 s with a tap (down, then up the next
# frame) at screen point X, Y (from the bottom left) at each FRAME given.
journal() {
  local file=$1 frames=$2
  shift 2
  local -A taps=()
  while (($#)); do taps[$1]="$2 $3" taps[$(($1 + 1))]="up $2 $3"; shift 3; done
  {
    printf 'undead-days journal 3\nversion %s\nseed 5\nmode headless\nstep %s\ndisplay 1280 720 160\n' "$version" "$step"
    local f
    for ((f = 1; f <= frames; ++f)); do
      echo "$f time $step"
      local tap=${taps[$f]:-}
      if [[ $tap == up* ]]; then echo "$f touch 1 ended ${tap#up }"; elif [[ -n $tap ]]; then echo "$f touch 1 began $tap"; fi
    done
  } >"$file"
}

# shoot NAME JOURNAL FRAME [ARGS...]: replays the journal in the window on fresh saved data and
# writes NAME.png at that frame.
shoot() {
  local name=$1 file=$2 frame=$3
  shift 3
  local data=$scratch/data-$name
  local -a run=("$program" --data-dir "$data" --replay "$file" --screenshot "$out/$name.png" --at-frame "$frame" "$@")
  if command -v xvfb-run >/dev/null; then
    XDG_STATE_HOME=$scratch/state SDL_AUDIODRIVER=dummy xvfb-run -a -s "-screen 0 1280x720x24" "${run[@]}" \
      >"$scratch/$name.log" 2>&1 || true
  else
    XDG_STATE_HOME=$scratch/state SDL_AUDIODRIVER=dummy SDL_VIDEODRIVER=offscreen "${run[@]}" >"$scratch/$name.log" 2>&1 || true
  fi
  grep -q "screenshot $out/$name.png" "$scratch/$name.log" || { cat "$scratch/$name.log" >&2; echo "screenshots: no $name.png" >&2; exit 1; }
  echo "$out/$name.png"
}

# A player some way in: day 45 reached, gold to spend, a gun bought. The review popup of a
# player past day 9 is answered "later" first (its button at 470, 180), then the main menu's
# start button (640, 152) opens the gun list.
progress=(--start 45,12500,3,0+1)
journal "$scratch/menu.journal" 40 3 470 180
shoot menu "$scratch/menu.journal" 30 "${progress[@]}"
journal "$scratch/guns.journal" 70 3 470 180 15 640 152
shoot guns "$scratch/guns.journal" 60 "${progress[@]}"
# The day: the bot plays headless while its input is journalled, and the window replays it.
XDG_STATE_HOME=$scratch/state "$program" --headless --autoplay --seed 5 --frames 1200 --data-dir "$scratch/data-bot" \
  --record "$scratch/day.journal" >"$scratch/bot.log" 2>&1 || { cat "$scratch/bot.log" >&2; exit 1; }
shoot day "$scratch/day.journal" 1100
