#!/bin/sh
# make install's layout, into a staging directory (DESTDIR) as packagers use
# it: the program and its data files together in PREFIX/lib/kestrova, a link
# in PREFIX/bin that runs it, and the manual page written from --help.
#
#   install_layout.sh CMAKE BUILD_DIR
set -u
cmake=${1:?usage: install_layout.sh CMAKE BUILD_DIR}
build=${2:?usage: install_layout.sh CMAKE BUILD_DIR}
stage=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-install-XXXXXX") || exit 1
trap 'rm -rf "$stage"' EXIT
fail() {
  echo "install: $*" >&2
  exit 1
}

DESTDIR="$stage" "$cmake" --install "$build" --prefix /opt/kestrova >"$stage/log" 2>&1 ||
  fail "cmake --install failed: $(cat "$stage/log")"
root="$stage/opt/kestrova"
[ -x "$root/lib/kestrova/kestrova" ] || fail "no lib/kestrova/kestrova"
[ -f "$root/lib/kestrova/KESTRV.HLP" ] || fail "no KESTRV.HLP beside the program"
[ -L "$root/bin/kestrova" ] || fail "bin/kestrova is not a link"
[ "$(readlink "$root/bin/kestrova")" = ../lib/kestrova/kestrova ] ||
  fail "bin/kestrova points at $(readlink "$root/bin/kestrova")"
"$root/bin/kestrova" --version | grep -q '^Kestrova ' || fail "the link does not run the program"
man="$root/share/man/man1/kestrova.1"
[ -f "$man" ] || fail "no share/man/man1/kestrova.1"
grep -q '^\.TH KESTROVA 1' "$man" || fail "kestrova.1 is not a manual page"
# Every option --help names is in the manual.
for option in $("$root/bin/kestrova" --help | sed -n 's/^  \(-[-a-z]*\).*/\1/p'); do
  grep -q -- "$(echo "$option" | sed 's/-/\\\\-/g')" "$man" || fail "$option missing from kestrova.1"
done
# Where CUPS is installed, its backend (mode 0700, so CUPS runs it as root),
# the queue's PPD and the HP-GL file type.
serverbin=${3:-}
datadir=${4:-}
if [ -n "$serverbin" ]; then
  backend="$stage$serverbin/backend/kestrova"
  [ -x "$backend" ] || fail "no CUPS backend at $serverbin/backend/kestrova"
  [ "$(stat -c %a "$backend")" = 700 ] || fail "the CUPS backend's mode is $(stat -c %a "$backend"), not 700"
  "$backend" | grep -q '^serial kestrova ' || fail "the CUPS backend lists no devices"
  [ -f "$stage$datadir/model/kestrova/kestrova-hpgl.ppd" ] || fail "no PPD in $datadir/model/kestrova"
  [ -f "$stage$datadir/mime/kestrova.types" ] || fail "no kestrova.types in $datadir/mime"
  [ -f "$root/lib/kestrova/KESTRV.EMU" ] || fail "no KESTRV.EMU for the backend in lib/kestrova"
fi
echo "install: layout, link and manual page as expected"
