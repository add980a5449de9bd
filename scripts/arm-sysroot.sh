#!/usr/bin/env bash
# Unpacks Debian's arm64 builds of the project's libraries into build-arm/sysroot, for the preset "arm". It installs
# nothing on the machine and needs no root.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

sysroot=$PWD/build-arm/sysroot
state=$PWD/build-arm/apt
libraries=$(listed_packages | grep -e '-dev$')
mapfile -t requirements <<<"$libraries"
libraries=$(first_alternatives "${requirements[@]}")
[ "$(cat "$sysroot/packages" 2>/dev/null)" != "$libraries" ] || exit 0

rm -rf "$sysroot" "$state"
mkdir -p "$sysroot" "$state/lists/partial" "$state/archives/partial"
: >"$state/status"
private_apt=(apt-get -qq -o APT::Architecture=arm64 -o APT::Architectures=arm64 -o Debug::NoLocking=true
    -o Dir::State="$state" -o Dir::State::status="$state/status" -o Dir::Cache="$state" -o APT::Sandbox::User="$(id -un)")
"${private_apt[@]}" update
"${private_apt[@]}" install -y --download-only --no-install-recommends $libraries
find "$state/archives" -name '*.deb' -print0 | xargs -0 -I{} dpkg-deb -x {} "$sysroot"

# Absolute links would lead out of the sysroot.
find "$sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    ln -sfnr "$sysroot$(readlink "$link")" "$link"
done

rm -rf "$state"
echo "$libraries" >"$sysroot/packages"
