#!/usr/bin/env bash
# Installs the glTF validator (npm package gltf-validator, pinned by tools/gltf-validator/
# package-lock.json) into tools/gltf-validator/node_modules when it is missing or out of date;
# brings Debian's nodejs and npm first when there is no node or npm at all.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/tools/deps.sh"

# A node from elsewhere (another package source) is fine: only a machine with none gets Debian's.
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  ud_ensure_packages nodejs npm || exit 1
fi

dir=$root/tools/gltf-validator
stamp=$dir/node_modules/.package-lock.json  # npm writes it on every install
if [[ -f $dir/node_modules/gltf-validator/package.json && -f $stamp && ! $dir/package-lock.json -nt $stamp ]]; then
  exit 0
fi
echo "installing the glTF validator into tools/gltf-validator/"
if ! (cd "$dir" && npm ci --no-audit --no-fund --loglevel=error); then
  echo "error: npm could not install the glTF validator (tools/gltf-validator/)" >&2
  exit 1
fi
