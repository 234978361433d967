# Sourced by the scripts: the machine's Debian mirror, a private apt for source packages and
# other architectures, and the cache folder for what is built from them.

# Where what is built once per machine is kept: outside any checkout, so that a fresh clone (and
# CI on the same machine) reuses it. Each entry is named <name>-<version>-<checksum>.
orvel_cache="${XDG_CACHE_HOME:-$HOME/.cache}/orvel"

# The first main archive of the machine's apt sources that serves bookworm (or stable): one-line
# entries ("deb [options] URI SUITE COMPONENTS") and deb822 stanzas (Types/URIs/Suites).
debian_mirror() {
  local f
  shopt -s nullglob
  {
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [[ -f "$f" ]] && sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" |
        awk '$1 == "deb" && ($3 == "bookworm" || $3 == "stable") {print $2}'
    done
    for f in /etc/apt/sources.list.d/*.sources; do
      awk 'BEGIN {RS = ""; FS = "\n"}
        { types = uris = suites = ""; enabled = 1
          for (i = 1; i <= NF; i++) {
            line = $i; sub(/#.*/, "", line)
            if (line ~ /^Types:/) types = " " substr(line, 7) " "
            else if (line ~ /^URIs:/) uris = substr(line, 6)
            else if (line ~ /^Suites:/) suites = " " substr(line, 8) " "
            else if (line ~ /^Enabled: *no/) enabled = 0
          }
          if (enabled && types ~ / deb / && suites ~ / (bookworm|stable) /) {
            n = split(uris, u, " "); for (k = 1; k <= n; k++) if (u[k] != "") { print u[k]; break }
          } }' "$f"
    done
  } | head -n 1
}

# apt-get with a configuration of its own in folder $1, whose sources.list the caller writes:
# its own lists, cache and (empty) package status, so the machine's apt is neither read nor
# changed. Further arguments go to apt-get.
private_apt() {
  local dir=$1
  shift
  mkdir -p "$dir/lists/partial" "$dir/cache/archives/partial"
  apt-get -q -o Dir::Etc::SourceList="$dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" -o Dir::State::status=/dev/null \
    -o APT::Sandbox::User="$(id -un)" "$@"
}

# The deb-src twins of the machine's enabled Debian 12 entries (bookworm, bookworm-updates,
# bookworm-security, or the same as stable), one-line form, for a private apt's sources.list:
# the sources of the versions installed here, security updates included.
debian_source_lines() {
  local f
  shopt -s nullglob
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$f" ]] && sed -e 's/#.*//' "$f" |
      awk '$1 == "deb" { opts = ""; i = 2
             if ($2 ~ /^\[/) { while ($i !~ /\]$/) opts = opts $(i++) " "; opts = opts $(i++) }
             if ($(i + 1) ~ /^(bookworm|stable)(-|$)/) {
               line = "deb-src " opts; for (k = i; k <= NF; k++) line = line " " $k; print line } }'
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    awk 'BEGIN {RS = ""; FS = "\n"}
      { types = uris = suites = comps = key = ""; enabled = 1
        for (i = 1; i <= NF; i++) {
          line = $i; sub(/#.*/, "", line)
          if (line ~ /^Types:/) types = " " substr(line, 7) " "
          else if (line ~ /^URIs:/) uris = substr(line, 6)
          else if (line ~ /^Suites:/) suites = substr(line, 8)
          else if (line ~ /^Components:/) comps = substr(line, 12)
          else if (line ~ /^Signed-By:/) { key = substr(line, 11); gsub(/ /, "", key) }
          else if (line ~ /^Enabled: *no/) enabled = 0
        }
        if (!enabled || types !~ / deb /) next
        nu = split(uris, u, " "); ns = split(suites, s, " ")
        for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++)
          if (s[b] ~ /^(bookworm|stable)(-|$)/)
            print "deb-src " (key != "" ? "[signed-by=" key "] " : "") u[a] " " s[b] " " comps
      }' "$f"
  done
}

# cache_entry NAME MAKE: the folder $orvel_cache/NAME, made when missing by "MAKE WORK", which
# fills WORK/out (its output is shown only when it fails); a half-made entry is never seen, and
# one another run made meanwhile is kept. Prints the folder.
cache_entry() {
  local entry="$orvel_cache/$1" make=$2
  if [[ ! -d "$entry" ]]; then
    mkdir -p "$orvel_cache"
    local work
    work="$(mktemp -d "$orvel_cache/.make.XXXXXX")"
    # Started apart and waited for, so that a failing step inside it stops it (set -e is not in
    # force in a function called as the left side of ||).
    "$make" "$work" >"$work.log" 2>&1 &
    wait $! || { cat "$work.log" >&2; rm -rf "$work" "$work.log"; exit 1; }
    rm -f "$work.log"
    mv -T "$work/out" "$entry" 2>/dev/null || true  # another run may have made it meanwhile
    rm -rf "$work"
  fi
  echo "$entry"
}

# The version of an installed package.
installed_version() { dpkg-query -W -f='${Version}' "$1"; }

# Puts the pinned Node.js 20 that scripts/install-deps fetched, when the machine's is older, first
# on PATH (Debian's npm then runs on it too).
use_pinned_node() {
  local dir
  for dir in "$here"/build/deps/node-20.*/bin; do
    [[ -x "$dir/node" ]] && export PATH="$dir:$PATH"
  done
  return 0
}
