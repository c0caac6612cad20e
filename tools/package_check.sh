# The package stage of ./test (sourced): builds the Debian package from build folder $1, runs the
# three validators over it, installs it with apt-get on a clean Debian 12 root made by
# debootstrap from the machine's own mirror, lets the installed game play a bot day headless and
# in a window under Xvfb, both from the desktop entry's command line, and removes it again,
# checking that no file of it is left. Needs root (chroot, mount); the root is a scratch folder
# removed at the end. Prints one line per failure; returns non-zero when anything failed.
# shellcheck shell=bash

ud_package_check() {
  local dir=$1 fails=0 scratch deb
  fail() { echo "package: $*" >&2; fails=$((fails + 1)); }
  if ((EUID != 0)); then
    echo "package: needs root for the clean Debian root (chroot and mount)" >&2
    return 1
  fi
  # Only what the package holds, not the whole suite.
  cmake --build "$dir" --target undead-days packaging_files || return 1
  rm -f "$dir"/undead-days_*.deb
  # A Debian game's program lives in /usr/games; cmake --install keeps bin/. Only the install
  # rules change between the two: nothing is rebuilt.
  cmake -DCMAKE_INSTALL_BINDIR=games "$dir" >/dev/null || return 1
  (cd "$dir" && cpack -G DEB >cpack.log 2>&1)
  local packed=$?
  cmake -DCMAKE_INSTALL_BINDIR=bin "$dir" >/dev/null || return 1
  ((packed == 0)) || { cat "$dir/cpack.log" >&2; return 1; }
  deb=$(ls "$dir"/undead-days_*_amd64.deb 2>/dev/null | head -n 1)
  [[ -f $deb ]] || { fail "cpack wrote no undead-days_<version>_amd64.deb"; return 1; }
  echo "=== package: $deb"
  dpkg-deb -f "$deb" Version Depends

  local stage=$dir/package-files
  rm -rf "$stage" && mkdir -p "$stage" && dpkg-deb -x "$deb" "$stage"
  desktop-file-validate "$stage"/usr/share/applications/*.desktop || fail "desktop-file-validate"
  appstreamcli validate --no-net "$stage"/usr/share/metainfo/*.metainfo.xml || fail "appstreamcli validate"
  # The icon the desktop entry and the metainfo name, at every size the game draws it.
  local size
  for size in 48 64 128 256 512; do
    [[ -s $stage/usr/share/icons/hicolor/${size}x${size}/apps/com.undeaddays.game.png ]] ||
      fail "no ${size}x${size} icon in the package"
  done
  # Errors fail; the warnings that remain are printed and said in the docs.
  lintian --tag-display-limit 0 "$deb" || fail "lintian reports errors"

  local mirror
  mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
  mirror=${mirror:-http://deb.debian.org/debian}
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/ud-clean-root.XXXXXX")
  local root=$scratch/root
  echo "=== package: a clean Debian 12 root in $root from $mirror"
  if ! debootstrap --variant=minbase bookworm "$root" "$mirror" >"$scratch/debootstrap.log" 2>&1; then
    tail -n 20 "$scratch/debootstrap.log" >&2
    rm -rf "$scratch"
    fail "debootstrap"
    return 1
  fi
  mount -t proc proc "$root/proc"
  in_root() { chroot "$root" env -i PATH=/usr/local/bin:/usr/bin:/bin:/usr/games HOME=/root LANG=C.UTF-8 \
                SDL_AUDIODRIVER=dummy DEBIAN_FRONTEND=noninteractive "$@"; }
  cp "$deb" "$root/tmp/"
  local name=${deb##*/}
  # None of the build's -dev packages: the root has only what the package pulls in, and the
  # virtual X server for the window.
  if ! in_root apt-get install -y -q --no-install-recommends "/tmp/$name" xvfb xauth >"$scratch/install.log" 2>&1; then
    tail -n 20 "$scratch/install.log" >&2
    fail "apt-get install ./$name on the clean root"
  else
    in_root dpkg -l | grep -E '^ii +[^ ]*-dev(:| )' && fail "a -dev package came with the package"
    mapfile -t files < <(in_root dpkg -L undead-days)
    local exec
    exec=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/com.undeaddays.game.desktop")
    echo "=== package: the installed game, headless: $exec --headless --autoplay"
    if ! in_root sh -c "cd / && $exec --headless --autoplay --days 1" >"$scratch/headless.log" 2>&1; then
      cat "$scratch/headless.log" >&2
      fail "the installed game did not play a day headless"
    fi
    grep -E '^Day 1 (cleared|lost)' "$scratch/headless.log" || fail "no day's line from the headless day"
    [[ -s $root/root/.local/share/undead-days/prefs.db ]] || fail "the headless day saved nothing in XDG_DATA_HOME"
    echo "=== package: the installed game in a window under Xvfb: $exec --autoplay"
    if ! in_root sh -c "cd / && xvfb-run -a -s '-screen 0 1280x720x24' $exec --autoplay --days 1" \
         >"$scratch/window.log" 2>&1; then
      cat "$scratch/window.log" >&2
      fail "the installed game did not play a day in a window"
    fi
    grep -E '^Day [0-9]+ (cleared|lost)' "$scratch/window.log" || fail "no day's line from the window's day"
    grep -q "ran in the window" "$scratch/window.log" || fail "the window's run did not end cleanly"
    in_root apt-get purge -y -q undead-days >"$scratch/purge.log" 2>&1 || fail "apt-get purge undead-days"
    local f left=0
    for f in "${files[@]}"; do
      # The folders the package shares with others stay; its own files must not.
      [[ -e $root$f && ! -d $root$f ]] && { echo "package: left behind: $f" >&2; left=1; }
      [[ -d $root$f && $f == */undead-days* ]] && { echo "package: left behind: $f/" >&2; left=1; }
    done
    ((left)) && fail "removal left files of the package"
  fi
  umount "$root/proc"
  rm -rf "$scratch"
  ((fails == 0))
}
