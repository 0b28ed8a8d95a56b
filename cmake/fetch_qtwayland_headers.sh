#!/bin/sh
# Unpacks the private headers of Qt's Wayland client, for exactly the installed qt6-wayland, from
# Debian's source package: Debian ships the library but not these headers. The source index goes
# into a folder of the build tree (the system's APT configuration is left as it is), and APT
# checks the download against the signed index. Usage: fetch_qtwayland_headers.sh OUTDIR
set -eu
out=$1
work=$out/apt
version=$(dpkg-query -W -f='${Version}' libqt6waylandclient6)
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
# The mirror the installed binary package came from.
mirror=$(apt-get download --print-uris "libqt6waylandclient6=$version" | sed -n "s|^'\(.*\)/pool/.*|\1|p")
[ -n "$mirror" ] || { echo "no Debian mirror offers libqt6waylandclient6 $version" >&2; exit 1; }

rm -rf "$work" && mkdir -p "$work/lists/partial" "$work/parts" "$work/source"
printf 'Types: deb-src\nURIs: %s\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    "$mirror" "$codename" "$codename" > "$work/parts/qtwayland.sources"
set -- -o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/parts" \
    -o "Dir::State::Lists=$work/lists" -o Debug::NoLocking=1 -o APT::Sandbox::User=root
apt-get "$@" -qq update
(cd "$work/source" && apt-get "$@" -qq source --download-only "qt6-wayland=$version")

tree=$out/tree
rm -rf "$tree" && mkdir -p "$tree"
tar -xf "$work"/source/qt6-wayland_*.orig.tar.* -C "$tree" --strip-components=1 \
    --wildcards '*/src/client/*' '*/src/3rdparty/protocol/wayland.xml' '*/.cmake.conf'
echo "$version" > "$out/version"
