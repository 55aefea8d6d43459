#!/usr/bin/env bash
# Installs the Debian packages that are missing, and nothing else.
#
#   scripts/install_missing.sh cmake:cmake g++:g++ make:make libgtest-dev
#
# Each argument is a package name, optionally followed by ":command". With a
# command, the package counts as present when that command is on the PATH (a
# cmake installed some other way is fine); without one, when dpkg lists the
# package as installed. Needs apt-get, and root or sudo only when something is
# missing.
set -euo pipefail

missing=()
for want in "$@"; do
    package=${want%%:*}
    command=${want#*:}
    [ "$command" = "$want" ] && command=""
    if [ -n "$command" ] && command -v "$command" >/dev/null 2>&1; then
        continue
    fi
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null)" = "installed" ]; then
        continue
    fi
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
if ! command -v apt-get >/dev/null 2>&1; then
    echo "error: no apt-get here; install ${missing[*]} with your system's package manager" >&2
    exit 1
fi
if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "error: installing ${missing[*]} needs root or sudo" >&2
    exit 1
fi
# A fresh machine may have no package lists yet.
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
