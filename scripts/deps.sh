#!/bin/sh
# Installs the Debian packages that are missing (when run as root), or says
# which ones to install.  Usage: deps.sh PACKAGE...
missing=""
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing:$missing"
  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing >/dev/null || exit 1
else
  echo "Please install these Debian packages first (as root):$missing" >&2
  echo "  apt-get install$missing" >&2
  exit 1
fi
