#!/bin/sh
# A batch as a user's script runs it: twenty plots of mixed extensions
# translated in a loop without a terminal, run again (refused without
# --force, done with it), every exit status checked, no temporary file left.
#
#   batch_translate.sh KESTROVA
set -u
exe=${1:?usage: batch_translate.sh KESTROVA}
work=$(mktemp -d "${TMPDIR:-/tmp}/kestrova-batch-XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1

fail() {
  echo "batch: $*" >&2
  exit 1
}

# Twenty plots: the Plot File Extension in three casings, and two extensions
# of other programs, which are read as named.
i=0
for ext in plt PLT Plt hpgl hgl; do
  for n in 1 2 3 4; do
    i=$((i + 1))
    printf 'IN;SP%d;PU;PA0,0;PD;PA%d,0,%d,%d,0,%d,0,0;PU;SP0;\n' "$n" $((i * 100)) \
      $((i * 100)) $((i * 50)) $((i * 50)) >"plot$i.$ext"
  done
done

# The DXF each plot gives: the case of the plot's extension as a whole, and
# the Plot File Extension's (upper case as built) for a mixed one.
dxf_of() {
  case "$1" in
    *.plt | *.hpgl | *.hgl) echo "${1%.*}.dxf" ;;
    *) echo "${1%.*}.DXF" ;;
  esac
}

translate_all() { # $1: extra options; $2: expected status
  for plot in plot*.*; do
    case "$plot" in *.dxf | *.DXF) continue ;; esac
    # shellcheck disable=SC2086
    "$exe" $1 -D "$plot" </dev/null >out.txt 2>err.txt
    status=$?
    [ "$status" -eq "$2" ] || fail "kestrova $1 -D $plot: status $status, not $2: $(cat err.txt)"
    dxf=$(dxf_of "$plot")
    [ -s "$dxf" ] || fail "kestrova $1 -D $plot: no $dxf"
    if [ "$2" -eq 0 ]; then
      case "$1" in
        *-q*) [ ! -s err.txt ] || fail "-q -D $plot said: $(cat err.txt)" ;;
        *) grep -q "^kestrova: wrote $dxf (" err.txt || fail "-D $plot said: $(cat err.txt)" ;;
      esac
    fi
  done
}

translate_all "" 0
# Run again: the DXFs exist, and without a terminal nobody can say yes.
translate_all "" 1
translate_all "--force -q" 0

count=$(ls | grep -ci '\.dxf$')
[ "$count" -eq 20 ] || fail "$count DXF files, not 20"
leftovers=$(ls -A | grep '^\.KESTRV-' || true)
[ -z "$leftovers" ] || fail "temporary files left: $leftovers"
echo "batch: 20 plots translated, refused and forced as expected"
