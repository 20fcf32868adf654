#!/usr/bin/env bash
# Installs the build tree into a temporary prefix, checks that every shipped file
# is in its place, and runs the installed programs from there: the command-line
# front end's help, then an identification of the installed simulator.
# Usage: install_test.sh BUILD_DIR WITH_GUI(0|1)
set -euo pipefail

build=$1
gui=${2:-1}
work=$(mktemp -d)
prefix=$work/prefix
sim_pid=
cleanup() {
  if [[ -n $sim_pid ]]; then kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install failed"; }

expected=(
  bin/veridan-cli
  bin/veridan-sim
  share/veridan-remoter/veridan-remoter.common
  share/veridan-remoter/veridan-remoter.tzi
  share/veridan-remoter/veridan-remoter.ccl
  share/veridan-remoter/Localization/English.lng
  share/veridan-remoter/sim/default-scenario.json
  share/man/man1/veridan-cli.1.gz
  lib/udev/rules.d/70-veridan-remoter.rules
)
if [[ $gui == 1 ]]; then
  expected+=(
    bin/veridan-remoter
    share/applications/veridan-remoter.desktop
    share/icons/hicolor/scalable/apps/veridan-remoter.svg
  )
fi
for file in "${expected[@]}"; do
  [[ -s $prefix/$file ]] || fail "$file is not installed"
done
# Nothing of the build tree's own (tests, benchmarks, libraries) goes with it.
unexpected=$(cd "$prefix" && find . -type f \( -name 'test_*' -o -name 'bench_*' -o -name '*.a' \) | head -n 1)
[[ -z $unexpected ]] || fail "$unexpected is installed"
if [[ $gui == 1 ]] && command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$prefix/share/applications/veridan-remoter.desktop" || fail "the desktop entry is not valid"
fi

# The programs write their logs and settings into the user's folders: these are the test's own.
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run HOME=$work/home
mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"

help=$("$prefix/bin/veridan-cli" --help) || fail "veridan-cli --help failed"
grep -q identify <<<"$help" || fail "veridan-cli --help does not name identify"
man_page=$prefix/share/man/man1/veridan-cli.1.gz
gzip -dc "$man_page" >"$work/veridan-cli.1" || fail "the manual page is not gzipped"
grep -q '^\.TH' "$work/veridan-cli.1" || fail "the manual page has no title line"

# The simulator from the installation, with the scenario installed beside it; its first
# line names the port it took.
coproc SIM { exec "$prefix/bin/veridan-sim" --address 127.0.0.1 --port 0 2>&1; }
sim_pid=$SIM_PID
line=
read -r -t 20 line <&"${SIM[0]}" || fail "the installed simulator did not start"
[[ $line =~ listening\ on\ 127\.0\.0\.1:([0-9]+) ]] || fail "the simulator said: $line"
port=${BASH_REMATCH[1]}

out=$(VERIDAN_PASSWORD=1234 "$prefix/bin/veridan-cli" --address 127.0.0.1 --port "$port" --timeout 10 identify --json) \
  || fail "identify failed: $out"
grep -Eq '"ok": ?true' <<<"$out" || fail "identify answered: $out"
grep -Eq '"identified": ?true' <<<"$out" || fail "the module was not identified: $out"
echo "install test: passed ($prefix)"
