#!/usr/bin/env bash
# What a newcomer does, under Wine: runs the setup program, answers its
# questions, starts the station from its Start-menu shortcut, reinstalls,
# and uninstalls keeping the settings. Checked on the way: the installed
# files are the payload's and the three programs byte for byte, the
# shortcut scripts are exactly the ones PowerShell receives (a double
# records them and makes the shortcuts), the uninstall registration's
# values, the operator's files kept, links in the install folder removed
# without what they point at, the emptied folder gone whichever folder the
# uninstaller was started in, a portable copy losing only what the
# installer put there and, beside a registered installation, leaving that
# installation's shortcuts and registration, and an install path with
# single quotes in it, the apostrophe and a typographic one.
# Every run gets a LOCALAPPDATA of its own.
#
#   install_run_uninstall_test.sh BIN PAYLOAD.zip WORK
#
# Needs the environment of scripts/testenv.sh.
set -euo pipefail
# Wine reads the paths it is given, one with a typographic quote, as UTF-8.
export LC_ALL=C.UTF-8
BIN=$1
PAYLOAD=$2
WORK=$3
KEY='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\QAV_v1.0_BETA'
MAIN_TITLE="QAV v1.0 BETA U2 Public Clean By Q0ZZZ - 1200 Baud Packet / APRS / Digipeater"
SETUP="QAV v1.0 BETA Setup"
UNINSTALL="Uninstall QAV v1.0 BETA"

fail() { echo "FAIL: $*" >&2; exit 1; }
[ -n "${DISPLAY:-}" ] || fail "no display: run inside scripts/testenv.sh"
rm -rf "$WORK"
mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)

winenv() { wine cmd /c "echo %$1%" | tr -d '\r'; }
start_menu=$(winepath -u "$(winenv APPDATA)")/Microsoft/Windows/Start\ Menu/Programs
desktop=$(winepath -u "$(winenv USERPROFILE)")/Desktop
powershell="$WINEPREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe"
cp "$powershell" "$WORK/powershell.wine"
cp "$BIN/powershell_double.exe" "$powershell"
cleanup() {
  cp "$WORK/powershell.wine" "$powershell"
  rm -f "$start_menu/QAV v1.0 BETA.lnk" "$desktop/QAV v1.0 BETA.lnk"
  wine reg delete "$KEY" /f >/dev/null 2>&1 || true
}
trap cleanup EXIT
export QAV_POWERSHELL_LOG
QAV_POWERSHELL_LOG=$(winepath -w "$WORK/powershell.log")
touch "$WORK/powershell.log"

# Runs a program with LOCALAPPDATA set to $1 (Windows path), answering its
# boxes with the remaining answers; the boxes go to $WORK/boxes.txt.
run_answered() {
  local local_app_data=$1 program=$2
  shift 2
  : >"$WORK/boxes.txt"
  wine "$BIN/box_answerer.exe" "$(winepath -w "$WORK/boxes.txt")" 60 "$@" &
  local answerer=$!
  # Wine hands cmd its line with inner quotes escaped, which cmd does not
  # read: the paths here have no blanks and need none.
  timeout 300 wine cmd /c "set LOCALAPPDATA=$local_app_data&& $program" || fail "$program: exit $?"
  wait "$answerer" || fail "the boxes were not as expected: $(cat "$WORK/boxes.txt")"
}
boxes_are() {
  local want
  want=$(printf '%s\n' "$@")
  [ "$(cat "$WORK/boxes.txt")" = "$want" ] || fail "boxes:
$(cat "$WORK/boxes.txt")
wanted:
$want"
}
box() { printf '%s\t%s\t%s' "$1" "$2" "$3"; }
QUESTION=$(box "$SETUP" yes/no "Install QAV v1.0 BETA for the current Windows user?\\n\\nFresh installations start with blank callsign/COM/radio settings and Receive Only. Existing QAV v1.0 BETA settings are preserved during reinstall or upgrade.")
DESKTOP=$(box "$SETUP" yes/no "Create a Desktop shortcut?")
done_box() { box "$SETUP" ok "QAV v1.0 BETA installation is complete.\\n\\nInstalled to:\\n$1\\n\\nThe User Manual is installed in the QAV folder and is also included in the website download package."; }
HAMLIB_WARNING=$(box "$SETUP" ok "QAV installed successfully.\\n\\nHamlib was not provisioned automatically. Hamlib PTT will require the included QAV_v1.0_BETA_Hamlib_Setup.exe utility. VOX, External Interface, and Receive Only do not require Hamlib.")

# The script the installer composes for a shortcut in a special folder.
script() {
  local q=${2//\'/\'\'}
  q=${q//’/’’}
  printf "%s" "\$ws=New-Object -ComObject WScript.Shell; \$folder=\$ws.SpecialFolders.Item('$1'); if ([string]::IsNullOrWhiteSpace(\$folder)) { throw 'Windows special folder not available: $1' }; \$link=Join-Path \$folder 'QAV v1.0 BETA.lnk'; \$s=\$ws.CreateShortcut(\$link); \$s.TargetPath='$q\\QAV_v1.0_BETA.exe'; \$s.WorkingDirectory='$q'; \$s.Description='QAV v1.0 BETA'; \$s.IconLocation='$q\\QAV_v1.0_BETA.ico,0'; \$s.Save()"
}
scripts_are() {
  [ "$(cat "$WORK/powershell.log")" = "$(printf '%s\n' "$@")" ] || fail "PowerShell received:
$(cat "$WORK/powershell.log")"
  : >"$WORK/powershell.log"
}

# 1. A fresh installation, on a machine where Tandrel left a runtime.
local1="$WORK/user/AppData/Local"
mkdir -p "$local1/Programs/Tandrel/Hamlib"
cp "$BIN/Hamlib/rigctld.exe" "$local1/Programs/Tandrel/Hamlib/rigctld.exe"
install1="$local1/Programs/QAV"
win1=$(winepath -w "$install1")
run_answered "$(winepath -w "$local1")" "$(winepath -w "$BIN/QAV_v1.0_BETA_Setup_Win64.exe")" yes yes ok
boxes_are "$QUESTION" "$DESKTOP" "$(done_box "$win1")"
unzip -Z1 "$PAYLOAD" >"$WORK/entries.txt"
[ "$(wc -l <"$WORK/entries.txt")" = 9 ] || fail "the payload holds $(wc -l <"$WORK/entries.txt") entries"
while read -r entry; do
  unzip -p "$PAYLOAD" "$entry" | cmp -s - "$install1/$entry" || fail "$entry differs from the payload"
done <"$WORK/entries.txt"
for program in QAV_v1.0_BETA.exe QAV_v1.0_BETA_Hamlib_Setup.exe QAV_v1.0_BETA_Uninstall.exe; do
  cmp -s "$BIN/$program" "$install1/$program" || fail "$program is not the build's"
done
cmp -s "$BIN/Hamlib/rigctld.exe" "$install1/Hamlib/rigctld.exe" || fail "Hamlib was not provisioned from Tandrel"
scripts_are "$(script Programs "$win1")" "$(script Desktop "$win1")"
[ -f "$start_menu/QAV v1.0 BETA.lnk" ] && [ -f "$desktop/QAV v1.0 BETA.lnk" ] || fail "no shortcuts"
wine reg query "$KEY" | tr -d '\r' >"$WORK/registry.txt"
for value in "DisplayName    REG_SZ    QAV v1.0 BETA" "DisplayVersion    REG_SZ    1.0 BETA" \
             "Publisher    REG_SZ    Q0ZZZ" "InstallLocation    REG_SZ    $win1" \
             "UninstallString    REG_SZ    \"$win1\\QAV_v1.0_BETA_Uninstall.exe\"" \
             "NoModify    REG_DWORD    0x1" "NoRepair    REG_DWORD    0x1"; do
  grep -qF -- "    $value" "$WORK/registry.txt" || fail "the registration lacks $value: $(cat "$WORK/registry.txt")"
done

# 2. The station from its Start-menu shortcut: it runs in the install folder.
wine start /unix "$start_menu/QAV v1.0 BETA.lnk"
for _ in $(seq 300); do grep -q "Delayed startup complete" "$install1/QAV_v1.0_BETA.log" 2>/dev/null && break; sleep 0.1; done
grep -q "QAV v1.0 BETA starting" "$install1/QAV_v1.0_BETA.log" || fail "the shortcut did not start the station"
wine "$BIN/station_driver.exe" close "$MAIN_TITLE"
wine "$BIN/station_driver.exe" wait-gone 30 || fail "the station did not close"
[ -f "$install1/QAV_v1.0_BETA.cfg" ] || fail "the station left no configuration"

# 3. A reinstallation keeps the operator's files and restores the payload.
printf 'RIFF' >"$install1/QAV_v1.0_BETA_Last_RX.wav"
printf 'older log\r\n' >"$install1/QAV_v1.0_BETA.log.1"
printf 'changed' >"$install1/README.txt"
kept=(QAV_v1.0_BETA.cfg QAV_v1.0_BETA.log QAV_v1.0_BETA.log.1 QAV_v1.0_BETA_Last_RX.wav)
(cd "$install1" && sha256sum "${kept[@]}") >"$WORK/kept.sha256"
run_answered "$(winepath -w "$local1")" "$(winepath -w "$BIN/QAV_v1.0_BETA_Setup_Win64.exe")" yes no ok
boxes_are "$QUESTION" "$DESKTOP" "$(done_box "$win1")"
(cd "$install1" && sha256sum -c --quiet "$WORK/kept.sha256") || fail "the reinstall changed the operator's files"
unzip -p "$PAYLOAD" README.txt | cmp -s - "$install1/README.txt" || fail "the reinstall did not replace README.txt"
scripts_are "$(script Programs "$win1")"

# 4. The uninstaller keeps exactly the operator's files, in any letter case.
# Links in the folder, which Windows shows as reparse points, go as links:
# an operator's folder linked in as Data, and another program's runtime
# shared into Hamlib, stay whole.
mv "$install1/QAV_v1.0_BETA.cfg" "$install1/qav_v1.0_beta.CFG"
mkdir -p "$install1/extra folder"
printf 'x' >"$install1/extra folder/file.txt"
mkdir -p "$WORK/outside/inner" "$WORK/other runtime"
printf 'keep' >"$WORK/outside/inner/precious.txt"
printf 'dll' >"$WORK/other runtime/libusb-1.0.dll"
ln -s "$WORK/outside" "$install1/Data"
ln -s "$WORK/other runtime" "$install1/Hamlib/shared"
run_answered "$(winepath -w "$local1")" "$win1\\QAV_v1.0_BETA_Uninstall.exe" yes ok
boxes_are "$(box "$UNINSTALL" yes/no "Remove QAV v1.0 BETA program files?\\n\\nYour QAV_v1.0_BETA.cfg, .log, and Last_RX.wav files will be preserved.")" \
          "$(box "$UNINSTALL" ok "QAV v1.0 BETA program files were removed.\\n\\nAny saved configuration/log/RX capture files were left in:\\n$win1")"
for _ in $(seq 100); do [ -e "$install1/QAV_v1.0_BETA_Uninstall.exe" ] || break; sleep 0.1; done
[ "$(cat "$WORK/outside/inner/precious.txt")" = keep ] && [ -f "$WORK/other runtime/libusb-1.0.dll" ] \
  || fail "the uninstaller deleted through a link: $(find "$WORK/outside" "$WORK/other runtime")"
# Windows removes a link to a folder as a link; Wine 8 refuses to remove
# one whose folder is not empty, so here the links stay, still links, and
# the folder holding one with them.
[ -L "$install1/Data" ] && [ -L "$install1/Hamlib/shared" ] && [ "$(ls -A "$install1/Hamlib")" = shared ] \
  || fail "the links: $(ls -lA "$install1" "$install1/Hamlib")"
rm "$install1/Data" "$install1/Hamlib/shared"
rmdir "$install1/Hamlib"
[ "$(ls "$install1" | tr '\n' ' ')" = "QAV_v1.0_BETA.log QAV_v1.0_BETA.log.1 QAV_v1.0_BETA_Last_RX.wav qav_v1.0_beta.CFG " ] \
  || fail "after uninstalling the folder holds: $(ls "$install1")"
[ ! -e "$start_menu/QAV v1.0 BETA.lnk" ] && [ ! -e "$desktop/QAV v1.0 BETA.lnk" ] || fail "shortcuts left"
! wine reg query "$KEY" >/dev/null 2>&1 || fail "the registration is still there"
[ "$(wc -l <"$WORK/powershell.log")" = 2 ] || fail "the uninstaller ran PowerShell $(wc -l <"$WORK/powershell.log") times"
: >"$WORK/powershell.log"

# 5. An install path with single quotes, which PowerShell reads as the end
# of a single-quoted string unless doubled; the Hamlib tool fails here (a
# file stands where its folder would go), which is a warning.
local2="$WORK/O'Brien’s/AppData/Local"
install2="$local2/Programs/QAV"
win2=$(winepath -w "$install2")
mkdir -p "$install2"
printf 'not a folder' >"$install2/Hamlib"
run_answered "$(winepath -w "$local2")" "$(winepath -w "$BIN/QAV_v1.0_BETA_Setup_Win64.exe")" yes yes ok
boxes_are "$QUESTION" "$DESKTOP" "$HAMLIB_WARNING"
scripts_are "$(script Programs "$win2")" "$(script Desktop "$win2")"
grep -qF "O''Brien’’s" <(script Programs "$win2") || fail "the quotes are not doubled"
[ -f "$start_menu/QAV v1.0 BETA.lnk" ] || fail "no shortcut for the quoted path"

# 6. With nothing to keep, the folder is gone about a second after the
# uninstaller ends, whether it was started from another folder or, as a
# double-click in Explorer does, with the install folder as its working
# folder.
gone_soon() {
  for _ in $(seq 100); do [ -e "$install2" ] || return 0; sleep 0.1; done
  fail "$1: the install folder is still there: $(ls -A "$install2")"
}
run_answered "$(winepath -w "$local2")" "$win2\\QAV_v1.0_BETA_Uninstall.exe" yes ok
gone_soon "started from another folder"
mkdir -p "$install2"
printf 'not a folder' >"$install2/Hamlib"
run_answered "$(winepath -w "$local2")" "$(winepath -w "$BIN/QAV_v1.0_BETA_Setup_Win64.exe")" yes no ok
: >"$WORK/powershell.log"
(cd "$install2" && run_answered "$(winepath -w "$local2")" "$win2\\QAV_v1.0_BETA_Uninstall.exe" yes ok)
gone_soon "started in the install folder"

# 7. A copy of the uninstaller elsewhere removes nothing.
downloads="$WORK/Downloads"
mkdir -p "$downloads"
cp "$BIN/QAV_v1.0_BETA_Uninstall.exe" "$downloads/"
printf 'mine' >"$downloads/holiday.jpg"
run_answered "$(winepath -w "$local1")" "$(winepath -w "$downloads/QAV_v1.0_BETA_Uninstall.exe")" ok
[ "$(ls "$downloads" | tr '\n' ' ')" = "QAV_v1.0_BETA_Uninstall.exe holiday.jpg " ] || fail "Downloads was touched"
grep -qF "This folder is not a QAV v1.0 BETA installation, so nothing was removed:" "$WORK/boxes.txt" \
  || fail "no refusal: $(cat "$WORK/boxes.txt")"
# 8. A copy for portable use on the Desktop, not the registered install
# location, takes away only what the installer puts there.
portable="$WORK/Desktop"
mkdir -p "$portable/Hamlib" "$portable/My Notes"
unzip -q "$PAYLOAD" -d "$portable"
cp "$BIN/Hamlib/rigctld.exe" "$portable/Hamlib/"
printf 'mine' >"$portable/holiday.jpg"
printf 'mine' >"$portable/My Notes/notes.txt"
printf 'callsign=Q0ZZZ\r\n' >"$portable/QAV_v1.0_BETA.cfg"
win_portable=$(winepath -w "$portable")
run_answered "$(winepath -w "$local1")" "$win_portable\\QAV_v1.0_BETA_Uninstall.exe" yes ok
boxes_are "$(box "$UNINSTALL" yes/no "Remove QAV v1.0 BETA program files?\\n\\nYour QAV_v1.0_BETA.cfg, .log, and Last_RX.wav files will be preserved.")" \
          "$(box "$UNINSTALL" ok "QAV v1.0 BETA program files were removed.\\n\\nAny saved configuration/log/RX capture files were left in:\\n$win_portable")"
for _ in $(seq 100); do [ -e "$portable/QAV_v1.0_BETA_Uninstall.exe" ] || break; sleep 0.1; done
[ "$(ls "$portable" | tr '\n' ' ')" = "My Notes QAV_v1.0_BETA.cfg holiday.jpg " ] \
  || fail "the portable folder holds: $(ls "$portable")"
[ -f "$portable/My Notes/notes.txt" ] || fail "the operator's folder was emptied"

# 9. A portable copy beside a registered installation: its uninstaller
# leaves the installation's Start-menu shortcut and registration alone and
# takes only a shortcut that leads into the copy (here the Desktop one,
# made anew to lead there), and says which installation it left.
run_answered "$(winepath -w "$local1")" "$(winepath -w "$BIN/QAV_v1.0_BETA_Setup_Win64.exe")" yes yes ok
boxes_are "$QUESTION" "$DESKTOP" "$(done_box "$win1")"
copy="$WORK/PortableCopy"
mkdir -p "$copy"
unzip -q "$PAYLOAD" -d "$copy"
win_copy=$(winepath -w "$copy")
wine "$powershell" -NoProfile -ExecutionPolicy Bypass -Command \
  "\$ws=New-Object -ComObject WScript.Shell; \$s=\$ws.CreateShortcut('$(winepath -w "$desktop")\\QAV v1.0 BETA.lnk'); \$s.TargetPath='$win_copy\\QAV_v1.0_BETA.exe'; \$s.WorkingDirectory='$win_copy'; \$s.Description='QAV v1.0 BETA'; \$s.IconLocation='$win_copy\\QAV_v1.0_BETA.ico,0'; \$s.Save()" \
  || fail "no shortcut into the portable copy"
: >"$WORK/powershell.log"
run_answered "$(winepath -w "$local1")" "$win_copy\\QAV_v1.0_BETA_Uninstall.exe" yes ok
boxes_are "$(box "$UNINSTALL" yes/no "Remove QAV v1.0 BETA program files?\\n\\nYour QAV_v1.0_BETA.cfg, .log, and Last_RX.wav files will be preserved.")" \
          "$(box "$UNINSTALL" ok "QAV v1.0 BETA program files were removed.\\n\\nAny saved configuration/log/RX capture files were left in:\\n$win_copy\\n\\nQAV v1.0 BETA installed in:\\n$win1\\nwas left as it is, with its shortcuts and its entry in the installed programs.")"
for _ in $(seq 100); do [ -e "$copy" ] || break; sleep 0.1; done
[ ! -e "$copy" ] || fail "the portable copy holds: $(ls -A "$copy")"
[ -f "$start_menu/QAV v1.0 BETA.lnk" ] || fail "the registered installation's Start-menu shortcut was removed"
[ ! -e "$desktop/QAV v1.0 BETA.lnk" ] || fail "the shortcut into the portable copy is still there"
wine reg query "$KEY" | tr -d '\r' | grep -qF "InstallLocation    REG_SZ    $win1" || fail "the registration was removed"
[ -f "$install1/QAV_v1.0_BETA.exe" ] || fail "the registered installation lost its station"
[ ! -s "$WORK/powershell.log" ] || fail "the portable copy's uninstaller ran PowerShell: $(cat "$WORK/powershell.log")"
echo "ok: installed, started from the shortcut, reinstalled and uninstalled keeping the operator's files"
