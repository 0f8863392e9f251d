#!/usr/bin/env bash
# Checks a built Corvane package: its files, its dependencies, the desktop entry, the report
# file type, the shipped udev rule and usbprep's view of the rule generations; as root it also
# installs the package, runs it and removes it again.
# Usage: scripts/check_package.sh [build/release/package/corvane_*.deb]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
deb="${1:-$(ls "$root"/build/release/package/corvane_*.deb 2>/dev/null | head -n 1)}"
[ -f "$deb" ] || { echo "check_package: no package given or built (scripts/package.sh)" >&2; exit 2; }
deb="$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"

failures=0
pass() { echo "ok: $*"; }
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

expected=(
  usr/bin/corvane usr/bin/corvane-cli usr/bin/corvane-sim usr/bin/usbprep
  usr/lib/udev/rules.d/70-corvane-meter.rules
  usr/share/applications/corvane.desktop
  usr/share/mime/packages/corvane.xml
  usr/share/icons/hicolor/48x48/apps/corvane.png
  usr/share/icons/hicolor/128x128/apps/corvane.png
  usr/share/icons/hicolor/256x256/apps/corvane.png
  usr/share/icons/hicolor/scalable/apps/corvane.svg
  usr/share/man/man1/corvane.1.gz usr/share/man/man1/corvane-cli.1.gz
  usr/share/man/man1/corvane-sim.1.gz usr/share/man/man1/usbprep.1.gz
)

# 1. The file list.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$scratch/list"
for f in "${expected[@]}"; do
  grep -qx "$f" "$scratch/list" || fail "package lacks /$f"
done
pass "dpkg-deb -c lists all ${#expected[@]} files"

# 2. Dependencies found by dpkg-shlibdeps, and apt can resolve them.
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libqt6widgets6 libusb-1.0-0; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
pass "Depends: $depends"
if apt-get install -s "$deb" >"$scratch/apt.log" 2>&1; then
  pass "apt-get install -s resolves"
else
  cat "$scratch/apt.log" >&2
  fail "apt-get install -s does not resolve"
fi
for script in postinst postrm; do
  dpkg-deb -I "$deb" "$script" >/dev/null 2>&1 || fail "no $script"
done

# 3. The desktop entry.
tree="$scratch/tree"
dpkg-deb -x "$deb" "$tree"
desktop="$tree/usr/share/applications/corvane.desktop"
if desktop-file-validate "$desktop"; then pass "desktop-file-validate"; else fail "desktop-file-validate"; fi
grep -qx 'Exec=corvane %f' "$desktop" || fail "desktop Exec is not 'corvane %f'"
grep -qx 'MimeType=application/x-corvane-report;' "$desktop" || fail "desktop MimeType"

# 4. The report file type, from the package's own data folder only.
share="$tree/usr/share"
update-mime-database "$share/mime" >/dev/null 2>&1
printf 'Version=5;Platform=PC;' >"$scratch/x.rpx"
cp "$scratch/x.rpx" "$scratch/report-without-extension"
for f in x.rpx report-without-extension; do
  type="$(cd "$scratch" && XDG_DATA_HOME="$share" XDG_DATA_DIRS="$share:/usr/share" \
          XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$f")"
  [ "$type" = application/x-corvane-report ] && pass "xdg-mime query filetype $f: $type" ||
    fail "xdg-mime query filetype $f answered '$type'"
done

# 5. The shipped rule is usbprep's generation A, and usbprep tells each generation apart.
usbprep="$tree/usr/bin/usbprep"
status="$("$usbprep" --status --root "$tree")"
[ "$status" = "generation A: /usr/lib/udev/rules.d/70-corvane-meter.rules" ] &&
  pass "usbprep --status on the package: $status" || fail "usbprep --status on the package: $status"
t="$scratch/root"
mkdir -p "$t"
"$usbprep" --install --root "$t" >/dev/null || fail "usbprep --install on an empty root"
[ "$("$usbprep" --status --root "$t")" = "generation A: /etc/udev/rules.d/70-corvane-meter.rules" ] ||
  fail "usbprep --install on an empty root"
mkdir -p "$t/usr/lib/udev/rules.d"
printf '# corvane-usb-access generation B\n# Corvane USB meters (vendor 5c3e, product 0701): every user may use them.\nSUBSYSTEM=="usb", ATTR{idVendor}=="5c3e", ATTR{idProduct}=="0701", MODE="0666"\n' \
  >"$t/usr/lib/udev/rules.d/60-corvane-usb.rules"
printf '# corvane-usb-access generation C\nBUS=="usb", SYSFS{idVendor}=="5c3e", SYSFS{idProduct}=="0701", MODE="0666"\n' \
  >"$t/etc/udev/rules.d/99-corvane.rules"
want=$'generation A: /etc/udev/rules.d/70-corvane-meter.rules\ngeneration B: /usr/lib/udev/rules.d/60-corvane-usb.rules\ngeneration C: /etc/udev/rules.d/99-corvane.rules'
got="$("$usbprep" --status --root "$t")"
[ "$got" = "$want" ] && pass "usbprep --status tells A, B and C apart" || fail "usbprep --status: $got"
"$usbprep" --remove --root "$t" >/dev/null || fail "usbprep --remove"
[ -f "$t/usr/lib/udev/rules.d/60-corvane-usb.rules" ] && [ ! -s "$t/etc/udev/rules.d/60-corvane-usb.rules" ] ||
  fail "usbprep --remove did not mask the vendor rule"
[ "$("$usbprep" --status --root "$t")" = "No Corvane USB driver was detected." ] &&
  pass "usbprep --remove removes and masks" || fail "usbprep --remove left rules"

# 6. As root: install, run, remove.
if [ "$(id -u)" -eq 0 ]; then
  if dpkg-query -W -f='${Status}' corvane 2>/dev/null | grep -q "install ok installed"; then
    echo "skipped: a corvane package is already installed here; not replacing it" >&2
  else
    DEBIAN_FRONTEND=noninteractive dpkg -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
      { cat "$scratch/dpkg.log" >&2; fail "dpkg -i"; }
    /usr/bin/corvane-cli --version >/dev/null && pass "/usr/bin/corvane-cli --version: $(/usr/bin/corvane-cli --version)" ||
      fail "/usr/bin/corvane-cli --version"
    exec_line="$(sed -n 's/^Exec=//p' /usr/share/applications/corvane.desktop)"
    [ "$exec_line" = "corvane %f" ] && pass "menu entry runs: $exec_line" || fail "menu entry runs: $exec_line"
    [ -x "/usr/bin/${exec_line%% *}" ] || fail "menu entry's program is not installed"
    [ "$(/usr/bin/usbprep --status)" != "" ] || fail "installed usbprep --status"
    DEBIAN_FRONTEND=noninteractive dpkg -r corvane >"$scratch/dpkg.log" 2>&1 ||
      { cat "$scratch/dpkg.log" >&2; fail "dpkg -r"; }
    left=0
    while read -r f; do
      [ -z "$f" ] || [ -d "/$f" ] && continue
      if [ -e "/$f" ]; then echo "left after dpkg -r: /$f" >&2; left=1; fi
    done <"$scratch/list"
    [ "$left" -eq 0 ] && pass "dpkg -i, run, dpkg -r leaves none of its files" || fail "dpkg -r left files"
  fi
else
  echo "skipped: installing needs root"
fi

[ "$failures" -eq 0 ] && echo "package checks passed" || { echo "$failures package check(s) failed" >&2; exit 1; }
