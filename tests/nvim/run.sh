#!/usr/bin/env bash
# Runs client_test.lua in headless Neovim against the given server, on a copy of the fixture
# project. Exit status 77 (reported by ctest as skipped) when nvim is not installed.
# Usage: run.sh SERVER [EMULATOR]   (EMULATOR: what runs a cross build's server, e.g. qemu)
set -euo pipefail
server="$(realpath "$1")"
emulator="${2:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

if ! command -v nvim >/dev/null 2>&1; then
  echo "SKIPPED: nvim is not installed (scripts/install-deps installs Debian's neovim)"
  exit 77
fi
nvim --version | head -n 1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp -R "$here/project" "$work/project"
if [[ -n "$emulator" ]]; then  # Neovim starts the server by name: a wrapper that emulates it
  printf '#!/bin/sh\nexec %q %q "$@"\n' "$emulator" "$server" >"$work/orvel-lsp"
  chmod +x "$work/orvel-lsp"
  server="$work/orvel-lsp"
fi
export HOME="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
  XDG_STATE_HOME="$work/state" XDG_CACHE_HOME="$work/cache"
ORVEL_LSP="$server" ORVEL_PROJECT="$work/project" \
  timeout --kill-after=5 60 nvim --headless -u NONE -i NONE -n -c "luafile $here/client_test.lua" </dev/null
