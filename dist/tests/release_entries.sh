#!/usr/bin/env bash
# The AppStream releases and the Debian changelog each start with the project's version (the
# changelog's with a Debian revision after it).
# usage: release_entries.sh VERSION METAINFO CHANGELOG
set -euo pipefail
version=$1
first=$(grep -o -m1 '<release version="[^"]*"' "$2" | cut -d'"' -f2)
[ "$first" = "$version" ] || { echo "$2: the latest release is '$first', not $version"; exit 1; }
first=$(head -n1 "$3" | sed -n 's/^kadrel (\([^)]*\)-[0-9][^)-]*).*/\1/p')
[ "$first" = "$version" ] || { echo "$3: the latest entry is '$first', not $version"; exit 1; }
echo "release entries of $version present"
