#!/usr/bin/env bash
# The main job on the emulated drive: sets the machine up, builds both
# configurations and walks through what the toolkit does today. Everything it
# makes goes to build/demo/ (screenshots in build/demo/screenshots/).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
scripts/build-all.sh

out=$root/build/demo
rm -rf "$out" && mkdir -p "$out"
ctl=build/native/cli/tesselctl
step() { printf '\n== %s\n' "$*"; }

step "A 64 MiB zone image: formatted, checked by fsck.fat and mtools, booted in qemu"
$ctl format "$out/zone.img" --size 64M --label LUN0
tests/checkers/check-fat.sh "$out/zone.img" --label LUN0 --fat 16
tests/checkers/qemu-boot.sh "$out/zone.img" "Pen Drive Without Operating System." \
  --screen "$out/boot-screen.txt"

emu=$out/emu
step "An emulated drive: secure controller, 256 MiB with a 64 MiB private zone"
$ctl emu create "$emu" --family B --secure --size 256M --private 64M --serial DEMO00000000000000000001
$ctl emu plug "$emu"
$ctl --drive "emu:$emu" info

step "Formatting both zones through the vendor commands, then checking what the controller shows"
$ctl --drive "emu:$emu" info > "$out/info.txt"
read -r start public < <(sed -n 's/^unit 0 zones: *start \([0-9]*\), public \([0-9]*\) sectors.*/\1 \2/p' \
  "$out/info.txt")
$ctl --drive "emu:$emu" format --at $((start + public)) --label PRIVATE
$ctl --drive "emu:$emu" format --visible --label PUBLIC
$ctl emu export "$emu" --lun 0 --zone private --partition "$out/private.img"
$ctl emu export "$emu" --lun 0 --zone public --partition "$out/public.img"
tests/checkers/check-fat.sh "$out/private.img" --volume --label PRIVATE
tests/checkers/check-fat.sh "$out/public.img" --volume --label PUBLIC
$ctl emu show "$emu"

step "The mail library end to end under Wine against the emulated Outlook"
postrel/demo-mail.sh "$root/build/windows" "$root/build/native"

# The mail round from the program's own menu, with the emulated Outlook
# registered in the round's prefix and a mailbox of a few folders: the copy of
# everything to the drive, a one-day period, a refused period, an item added
# and one changed on the drive's store synchronised back, another PC's
# account attached and detached again from the menu (mailui/MailSync_e2e.py).
mail_round() {
  local shots=$out/screenshots/mail
  TESSEL_TOUR_SHOTS="$shots" ctest --test-dir build/windows -R 'e2e_template|mail_sync_e2e' \
    --output-on-failure
  local e2e=build/windows/e2e/mail_sync
  echo "the drive's store after the round (as the emulated Outlook keeps it):"
  sed -n 's/^F \([0-9]*\) [0-9]* [0-9]* \(.*\)/  folder \2/p; s/^I [0-9]* [^ ]* [^ ]* \(.*\)/    item \1/p' \
    "$e2e/drive/lun0/view/Outlook Data/"*/~ReriZEZ.pst.emustore
  echo "the PC's Inbox after the round:"
  awk '/^F 1 .* Inbox$/ {on = 1; next} /^F / {on = 0} on && /^I / {sub(/^I [^ ]* [^ ]* [^ ]* /, "    "); print}' \
    "$e2e/profile.emustore"
  ls "$shots"
}

step "Mail synchronisation from the menu: copy, change on the drive, sync back, another account"
mail_round

step "Tessel.exe under Wine on a two-unit emulated drive: the tour a user takes"
# Started from the drive's letter, welcome, the panel docked with the unit's
# free space, tray menu, popup menu, About, Options, write protection, unit
# switch, unplug (restart with -r), plug, Eject (restart with -k); one
# screenshot per step, named after it.
mkdir -p "$out/screenshots"
TESSEL_TOUR_SHOTS="$out/screenshots" ctest --test-dir build/windows -R 'e2e_template|panel_tour_e2e' \
  --output-on-failure
ls "$out/screenshots"
echo
echo "demo: done; screenshots in $out/screenshots/"
