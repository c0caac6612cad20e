# Shared by ./play and ./test (sourced, not run): the Debian packages each needs, installing the
# missing ones, and configuring a build folder only when it needs it.
# shellcheck shell=bash disable=SC2034  # the package lists are used by the scripts sourcing this

# Building and running the game. CMake's configure step looks for GoogleTest and Google
# Benchmark as well, so a build needs them even to play.
UD_PLAY_PACKAGES=(
  g++ cmake ninja-build pkg-config
  libsdl2-dev libsdl2-ttf-dev libepoxy-dev libstb-dev
  libgl1-mesa-dri libegl-mesa0 libglx-mesa0
  libbullet-dev librecast-dev libtinygltf-dev libmeshoptimizer-dev libssl-dev
  nlohmann-json3-dev libsqlite3-dev libgtest-dev libbenchmark-dev
  fonts-noto-cjk fonts-noto-core fonts-dejavu-core libfontconfig-dev libicu-dev xdg-utils
  libcpp-httplib-dev libsodium-dev
)
# The suite also drives a virtual X server (with a window manager where a test needs one, as
# fullscreen does), checks the cipher against the openssl command,
# builds the fuzzers with clang, the game-services server with a PostgreSQL of its own, and
# builds and checks the Debian package.
UD_TEST_PACKAGES=(
  "${UD_PLAY_PACKAGES[@]}"
  clang-14 libclang-rt-14-dev xvfb xauth libxtst-dev openbox openssl
  libpqxx-dev postgresql-15
  # The package stage: dpkg-shlibdeps, the three validators and a clean Debian root.
  dpkg-dev desktop-file-utils appstream lintian debootstrap
)

# Prints, one a line, the packages among "$@" that are not installed.
ud_missing_packages() {
  local -A installed=()
  local name status
  # One query for all of them; unknown names only print to stderr.
  while read -r name status; do
    [[ ${status:1:1} == i ]] && installed[$name]=1
  done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "$@" 2>/dev/null || true)
  for name in "$@"; do
    [[ -n ${installed[$name]:-} ]] || echo "$name"
  done
}

# Installs the packages among "$@" that are missing: as root, or through sudo when it needs no
# password. Fails with one message naming them when neither is possible or apt-get fails.
ud_ensure_packages() {
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "note: no dpkg-query (not Debian?): not checking packages; the build says what is missing" >&2
    return 0
  fi
  local missing
  mapfile -t missing < <(ud_missing_packages "$@")
  ((${#missing[@]} == 0)) && return 0

  local -a as_root
  if ((EUID == 0)); then
    as_root=()
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    as_root=(sudo -n)
  else
    echo "error: missing Debian packages: ${missing[*]} (not root, and sudo is not possible" \
         "without a password); as root: apt-get install --no-install-recommends ${missing[*]}" >&2
    return 1
  fi
  echo "installing missing packages: ${missing[*]}"
  if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q ||
     ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
         apt-get install -y -q --no-install-recommends "${missing[@]}"; then
    echo "error: apt-get could not install: ${missing[*]}" >&2
    return 1
  fi
  mapfile -t missing < <(ud_missing_packages "$@")
  if ((${#missing[@]} != 0)); then
    echo "error: still missing after apt-get: ${missing[*]}" >&2
    return 1
  fi
}

# Configures build folder $1 with Ninja when it is not yet, or when one of the -DNAME=VALUE
# options that follow differs from its cache. Later CMakeLists changes re-run CMake by themselves.
ud_configure() {
  local dir=$1 root
  shift
  root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
  local need=0 opt name value
  if [[ ! -f $dir/CMakeCache.txt || ! -f $dir/build.ninja ]]; then
    need=1
  else
    for opt in "$@"; do
      [[ $opt == -D*=* ]] || continue
      name=${opt#-D}; value=${name#*=}; name=${name%%=*}; name=${name%%:*}
      [[ $(sed -n "s/^${name}:[A-Z_]*=//p" "$dir/CMakeCache.txt") == "$value" ]] || need=1
    done
  fi
  ((need)) || return 0
  cmake -S "$root" -B "$dir" -G Ninja "$@"
}
