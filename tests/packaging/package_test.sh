#!/usr/bin/env bash
# Builds the two Debian packages from an already built tree, installs them into a throwaway root
# and checks what they declare and install: the programs, the help pages the installed client
# finds, the desktop entry and icon, the systemd unit, and the books the server package makes on
# its first install. Nothing outside the throwaway root is changed: as root, dpkg installs into it
# and runs the maintainer scripts outside a chroot with the commands that would change the system
# (adding users, changing owners, systemd) replaced by stand-ins that only record their calls;
# as another user, the packages are only unpacked there. Exits 77 (skipped) without dpkg.
#
# package_test.sh BUILD_DIR CPACK
set -euo pipefail
build="$1"
cpack="$2"

skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*" >&2; exit 1; }
command -v dpkg-deb >/dev/null || skip "dpkg-deb is not installed"
command -v dpkg-shlibdeps >/dev/null || skip "dpkg-shlibdeps (dpkg-dev) is not installed"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A debug build's programs are large; packing them uncompressed keeps this test quick.
if ! QUILLMARK_PACKAGE_COMPRESSION=none "$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" \
    > "$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack could not build the packages"
fi
client=$(echo "$work"/out/quillmark_*.deb)
server=$(echo "$work"/out/quillmark-server_*.deb)
[ -f "$client" ] && [ -f "$server" ] || fail "expected quillmark_*.deb and quillmark-server_*.deb, got: $(ls "$work/out")"

# The control fields: names and the run-time dependencies, found by dpkg-shlibdeps or declared.
field() { dpkg-deb -f "$1" "$2"; }
[ "$(field "$client" Package)" = quillmark ] || fail "the client package is named $(field "$client" Package)"
[ "$(field "$server" Package)" = quillmark-server ] || fail "the server package is named $(field "$server" Package)"
needs() {
  local package="$1"; shift
  local depends
  depends=$(field "$package" Depends)
  for dependency in "$@"; do
    grep -Eq "(^|, )$dependency( |,|$)" <<< "$depends" || fail "$(basename "$package") does not depend on $dependency: $depends"
  done
}
needs "$client" fonts-liberation2 fonts-noto-core qt6-qpa-plugins libqt6widgets6 libqt6printsupport6 libcurl4
# The XML library is linked into the programs.
for package in "$client" "$server"; do
  ! grep -q libpugixml <<< "$(field "$package" Depends)" || fail "$(basename "$package") still depends on libpugixml"
done
needs "$server" adduser libsodium23 libssl3 libsoci-core4.0 libsoci-sqlite3-4.0 libsoci-postgresql4.0
grep -q xdg-utils <<< "$(field "$client" Recommends)" || fail "the client does not recommend xdg-utils"
dpkg-deb -I "$server" postinst >/dev/null || fail "the server package has no postinst"

# Installing into a throwaway root.
root="$work/root"
mkdir -p "$root"
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  stand_ins="$work/stand-ins"
  mkdir -p "$stand_ins"
  for command in adduser chown getent systemctl deb-systemd-helper deb-systemd-invoke; do
    printf '#!/bin/sh\necho "%s $*" >> "%s/calls"\n[ "%s" != getent ]\n' "$command" "$work" "$command" \
      > "$stand_ins/$command"
  done
  # runuser -u USER -- COMMAND...: the command runs as this user.
  printf '#!/bin/sh\necho "runuser $*" >> "%s/calls"\nwhile [ "$1" != "--" ]; do shift; done\nshift\nexec "$@"\n' \
    "$work" > "$stand_ins/runuser"
  printf '#!/bin/sh\nexec "%s/usr/bin/quillmark-server" "$@"\n' "$root" > "$stand_ins/quillmark-server"
  chmod +x "$stand_ins"/*
  if ! PATH="$stand_ins:$PATH" ASAN_OPTIONS=detect_leaks=0 dpkg --root="$root" --log="$work/dpkg.log" \
      --force-script-chrootless --force-depends -i "$client" "$server" > "$work/dpkg.out" 2>&1; then
    cat "$work/dpkg.out" >&2
    fail "dpkg could not install the packages"
  fi
  dpkg --root="$root" -s quillmark quillmark-server | grep -c "^Status: install ok installed" | grep -qx 2 ||
    fail "dpkg does not list both packages as installed"
  # The server package's first install: its user, its folder, new books, and how to set the password.
  grep -q "^adduser .*--system.* quillmark" "$work/calls" || fail "postinst made no system user: $(cat "$work/calls")"
  grep -q "^chown quillmark:quillmark $root/var/lib/quillmark" "$work/calls" || fail "postinst did not give the books to quillmark"
  grep -q "^runuser -u quillmark -- quillmark-server init --data-dir $root/var/lib/quillmark --no-admin-password" \
    "$work/calls" || fail "postinst did not make the books as quillmark"
  grep -q "sudo -u quillmark quillmark-server set-password --data-dir /var/lib/quillmark admin" "$work/dpkg.out" ||
    fail "postinst did not say how to set admin's password: $(cat "$work/dpkg.out")"
  [ "$(stat -c %a "$root/var/lib/quillmark")" = 750 ] || fail "the books' folder is not 0750"
  [ -f "$root/var/lib/quillmark/books.sqlite" ] || fail "postinst made no books"
  if grep -q "^systemctl\|^deb-systemd" "$work/calls"; then
    fail "postinst touched the running system's services while installing into another root"
  fi
else
  echo "not root: the packages are only unpacked, their maintainer scripts are not run"
  dpkg-deb -x "$client" "$root"
  dpkg-deb -x "$server" "$root"
fi

for file in usr/bin/quillmark usr/bin/quillmark-report usr/bin/quillmark-server \
            usr/share/quillmark/help/index.html usr/share/quillmark/help/windows.html usr/share/quillmark/help/style.css \
            usr/share/applications/quillmark.desktop usr/share/icons/hicolor/scalable/apps/quillmark.svg \
            usr/lib/systemd/system/quillmark-server.service usr/share/doc/quillmark-server/deploy.md; do
  [ -e "$root/$file" ] || fail "$file is not installed"
done
[ -x "$root/usr/bin/quillmark" ] && [ -x "$root/usr/bin/quillmark-server" ] || fail "the programs are not executable"
grep -q "^ExecStart=/usr/bin/quillmark-server serve --data-dir /var/lib/quillmark " \
  "$root/usr/lib/systemd/system/quillmark-server.service" || fail "the unit does not start /usr/bin/quillmark-server"

# The installed client finds its help pages relative to where it is installed.
help=$(QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$root/usr/bin/quillmark" --help)
grep -qx "Help pages: $root/usr/share/quillmark/help/index.html" <<< "$help" ||
  fail "the installed client does not find its help: $help"
ASAN_OPTIONS=detect_leaks=0 "$root/usr/bin/quillmark-report" --help | grep -q trial-balance ||
  fail "the installed quillmark-report does not run"

# The desktop entry, the icon and the unit, checked by their own tools where they are installed.
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$root/usr/share/applications/quillmark.desktop" || fail "the desktop entry is not valid"
else
  echo "desktop-file-validate is not installed; the desktop entry is not validated"
fi
if command -v xmllint >/dev/null; then
  xmllint --noout "$root/usr/share/icons/hicolor/scalable/apps/quillmark.svg" || fail "the icon is not well-formed"
fi
if command -v systemd-analyze >/dev/null; then
  # Verified where it would run, against this system's units, with the program it starts taken
  # from the throwaway root; a warning (an unknown key, say) fails the test as an error does.
  sed "s|/usr/bin/quillmark-server|$root/usr/bin/quillmark-server|" \
    "$root/usr/lib/systemd/system/quillmark-server.service" > "$work/quillmark-server.service"
  if ! systemd-analyze verify --man=no "$work/quillmark-server.service" > "$work/verify.out" 2>&1 ||
      [ -s "$work/verify.out" ]; then
    cat "$work/verify.out" >&2
    fail "systemd-analyze verify finds fault with the unit"
  fi
else
  echo "systemd-analyze is not installed; the unit is not verified"
fi

# The books the package made take a password without it being an argument, and the installed
# server's tools work on them.
if [ -f "$root/var/lib/quillmark/books.sqlite" ]; then
  books="$root/var/lib/quillmark"
  export ASAN_OPTIONS=detect_leaks=0
  echo "first-password-1" | "$root/usr/bin/quillmark-server" set-password --data-dir "$books" admin > "$work/set.out"
  grep -q "The password of admin is set" "$work/set.out" || fail "set-password: $(cat "$work/set.out")"
  "$root/usr/bin/quillmark-server" check --data-dir "$books" > /dev/null || fail "the package's books do not pass check"
  "$root/usr/bin/quillmark-server" audit --data-dir "$books" | grep -q "set-password  admin" ||
    fail "setting the password is not in the audit trail"
fi
echo "packages: $(basename "$client") $(basename "$server")"
