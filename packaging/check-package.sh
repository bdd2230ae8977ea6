#!/usr/bin/env bash
# Checks a built Debian package of Tidewick without installing it:
#
#     packaging/check-package.sh build/tidewick_0.82b_amd64.deb
#
# - lintian finds no error (its warnings and notes are shown);
# - the programs carry no debug information;
# - every manual page is compressed;
# - the copyright file is in the machine-readable format;
# - every relative link between the installed documents leads to a file
#   that is installed.
# Exits 1 at the first check that fails.
set -euo pipefail

if [ $# -ne 1 ]; then
    echo "usage: $0 PACKAGE.deb" >&2
    exit 2
fi
deb=$1
fail() { echo "check-package: $*" >&2; exit 1; }

echo "-- lintian"
lintian --fail-on error --display-info "$deb" || fail "lintian reports errors"

root=$(mktemp -d "${TMPDIR:-/tmp}/tidewick-package.XXXXXX")
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
doc="$root/usr/share/doc/tidewick"

echo "-- programs"
programs=0
for program in "$root"/usr/bin/*; do
    if readelf --sections --wide "$program" | grep -q '\.debug_'; then
        fail "${program#"$root"} carries debug information"
    fi
    programs=$((programs + 1))
done
[ "$programs" -gt 0 ] || fail "no programs in /usr/bin"

echo "-- manual pages"
while IFS= read -r -d '' page; do
    case $page in
        *.gz) gzip -t "$page" || fail "${page#"$root"} is damaged" ;;
        *) fail "${page#"$root"} is not compressed" ;;
    esac
done < <(find "$root/usr/share/man" -type f -print0)
for program in "$root"/usr/bin/*; do
    [ -f "$root/usr/share/man/man1/$(basename "$program").1.gz" ] ||
        fail "no manual page for $(basename "$program")"
done

echo "-- copyright"
[ -f "$doc/copyright" ] || fail "no /usr/share/doc/tidewick/copyright"
head -n 1 "$doc/copyright" | grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
    fail "copyright is not in the machine-readable format"

echo "-- links between the documents"
links=0
while IFS= read -r -d '' page; do
    dir=$(dirname "$page")
    # [text](target): targets without a scheme, the #fragment cut off.
    while IFS= read -r target; do
        target=${target%%#*}
        [ -n "$target" ] || continue
        [ -e "$dir/$target" ] || fail "${page#"$doc"/} links to $target, which is not installed"
        links=$((links + 1))
    done < <(grep -o '](\([^)]*\))' "$page" | sed 's/^](//; s/)$//' | grep -v '^[a-z][a-z]*:' || true)
done < <(find "$doc" -name '*.md' -print0)
[ "$links" -gt 0 ] || fail "no links found in the installed documents"
echo "   $links links resolve"

echo "-- package checked"
