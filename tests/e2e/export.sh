#!/usr/bin/env bash
# End-to-end: a 500-record report opened in the desktop program under X (run this under
# xvfb-run -a) is exported as text by keys and compared with corvane-cli's export, a second
# export asks no separator question, Home and Ctrl+C put every row on the clipboard (text and
# HTML), a PDF from the window has the pagination's pages with a "Page k / N" footer on each
# and every Sample ID once and in order, corvane --print-pdf gives the same, and the full
# statistics dialog shows what corvane-cli report stats prints. Export As > LAS File... writes
# corvane-cli's LAS; GeoJSON File... is refused for a report without GPS columns, and a GPS report
# handed to the running program by a second start exports corvane-cli's GeoJSON, which GDAL
# reads (when ogrinfo is there). Checks read files and traces.
#
# Usage: export.sh BUILD_DIR
set -euo pipefail
build="$1"
cli="$build/src/corvane-cli"
app="$build/src/corvane"
make_report="$build/tests/e2e_make_report"

work="$(mktemp -d)"
app_pid=""
cleanup() {
  [ -n "${KEEP:-}" ] && { echo "kept $work" >&2; return; }
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" CORVANE_TRACE_DIR="$work/trace"
export CORVANE_PORT_DIR="$work/ports"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}"
export QT_QPA_PLATFORM=xcb
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$CORVANE_PORT_DIR"

fail() { echo "FAIL: $*" >&2; [ -f "$work/app.log" ] && cat "$work/app.log" >&2; exit 1; }
wait_for() {
  for _ in $(seq 300); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  fail "timed out waiting for: $*"
}
window_named() { xdotool search --onlyvisible --name "^$1\$" | head -1; }
# Gives the window with that caption the keys once it shows.
keys_to() {
  local name="$1"; shift
  wait_for window_named "$name"
  xdotool windowfocus --sync "$(window_named "$name")" key --delay 60 "$@"
}
gone() { wait_for bash -c "! xdotool search --onlyvisible --name '^$1\$'"; }
focus() { xdotool windowfocus --sync "$window"; }
dialog_count() { grep -c "\"caption\":\"$1\"" "$work/trace/dialogs.jsonl" || true; }
json() { python3 -c 'import json,sys; t=json.load(open(sys.argv[1])); print(eval(sys.argv[2]))' "$1" "$2"; }

"$make_report" "$work/r.rpx" 500 || fail "no report made"

"$app" "$work/r.rpx" >"$work/app.log" 2>&1 &
app_pid=$!
wait_for test -s "$work/trace/layout-r.json"
wait_for xdotool search --onlyvisible --name '^Corvane'
window="$(xdotool search --onlyvisible --name '^Corvane' | head -1)"

# Export As > Text File... in the File menu, by keys; "No" keeps the dot; a typed path.
export_by_keys() { # export_by_keys MENU-DOWNS PATH ASKS-SEPARATOR
  focus
  xdotool key --delay 150 alt+f e
  for _ in $(seq "$1"); do xdotool key Down; done
  xdotool key Return
  if [ "$3" = yes ]; then
    keys_to "CHOOSE DECIMAL SEPARATOR" alt+n
  fi
  wait_for window_named "Export As"
  xdotool windowfocus --sync "$(window_named "Export As")" key ctrl+a
  xdotool type --delay 10 "$2"
  xdotool key Return
  keys_to "File Saved" Return
  gone "File Saved"
}
export_by_keys 0 "$work/one.txt" yes
"$cli" report export "$work/r.rpx" --decimal dot -o "$work/ref.txt"
cmp "$work/one.txt" "$work/ref.txt" || fail "the window's text export differs from corvane-cli's"
export_by_keys 0 "$work/two.txt" no
cmp "$work/two.txt" "$work/ref.txt" || fail "the second export differs"
[ "$(dialog_count "CHOOSE DECIMAL SEPARATOR")" = 1 ] || fail "the separator was asked $(dialog_count "CHOOSE DECIMAL SEPARATOR") times"
grep -qF "\"text\":\"File saved as: '$work/two.txt' size: '$(stat -c %s "$work/two.txt")' \"" "$work/trace/dialogs.jsonl" ||
  fail "no File Saved message for the second export"

# Home selects every row; Ctrl+C copies them.
focus
xdotool key Home
wait_for json "$work/trace/layout-r.json" "all(r['selected'] for r in t['rows']) or exit(1)"
focus
xdotool key ctrl+c
wait_for bash -c "xclip -o -selection clipboard -t UTF8_STRING | grep P0500 >/dev/null"
iconv -f UTF-16LE -t UTF-8 "$work/ref.txt" | sed 's/\r$//' >"$work/clip-expected.txt"
xclip -o -selection clipboard -t UTF8_STRING >"$work/clip.txt"
cmp "$work/clip.txt" "$work/clip-expected.txt" || fail "the clipboard text is not the text of all rows"
xclip -o -selection clipboard -t text/html >"$work/clip.html"
grep -q '<table' "$work/clip.html" || fail "no HTML table on the clipboard"
grep -q '<td>P0250</td>' "$work/clip.html" || fail "the HTML table lacks a row"

# Export As > PDF File... (A4): its pages and texts.
export_by_keys 2 "$work/window.pdf" no
pages="$(pdfinfo "$work/window.pdf" | sed -n 's/^Pages: *//p')"
model="$(json "$work/trace/print-r.json" "t['pages']")"
[ "$pages" = "$model" ] || fail "the PDF has $pages pages, the pagination $model"
[ "$pages" -gt 1 ] || fail "500 rows fit on one page?"
"$cli" report export "$work/r.rpx" --format tsv | tail -n +2 | cut -f1 >"$work/ids.txt"
: >"$work/printed-ids.txt"
for k in $(seq "$pages"); do
  pdftotext -layout -f "$k" -l "$k" "$work/window.pdf" "$work/page.txt"
  grep -q "Page $k / $pages" "$work/page.txt" || fail "page $k has no footer 'Page $k / $pages'"
  grep -o 'P[0-9]\{4\}' "$work/page.txt" >>"$work/printed-ids.txt" || true
done
cmp "$work/printed-ids.txt" "$work/ids.txt" || fail "the Sample IDs are not printed once each in table order"

# The same report printed without a window.
"$app" --print-pdf "$work/r.rpx" -o "$work/batch.pdf" 2>"$work/batch.log" || fail "--print-pdf: $(cat "$work/batch.log")"
[ "$(pdfinfo "$work/batch.pdf" | sed -n 's/^Pages: *//p')" = "$pages" ] || fail "--print-pdf gives other pages"
pdftotext -layout "$work/window.pdf" "$work/window.txt"
pdftotext -layout "$work/batch.pdf" "$work/batch.txt"
cmp "$work/window.txt" "$work/batch.txt" || fail "--print-pdf gives other texts"
if "$app" --print-pdf "$work/missing.rpx" -o "$work/none.pdf" 2>"$work/missing.log"; then
  fail "--print-pdf of a missing report succeeded"
fi
grep -q missing.rpx "$work/missing.log" || fail "--print-pdf does not say why it failed"

# Report > Full Statistics...: the dialog's texts are the command line's.
focus
xdotool key --delay 150 alt+r f
keys_to "Full Report Statistics" Return
gone "Full Report Statistics"
python3 -c 'import json,sys; print(json.loads(open(sys.argv[1]).read().splitlines()[-1])["text"])' \
  "$work/trace/dialogs.jsonl" >"$work/stats-window.txt"
"$cli" report stats "$work/r.rpx" | tail -n +2 >"$work/stats-cli.txt"
cmp "$work/stats-window.txt" "$work/stats-cli.txt" || fail "the statistics dialog differs from corvane-cli report stats"

# Export As > LAS File... (the fourth entry): no separator question, corvane-cli's bytes.
export_by_keys 3 "$work/window.las" no
"$cli" report export "$work/r.rpx" --format las -o "$work/ref.las"
cmp "$work/window.las" "$work/ref.las" || fail "the window's LAS export differs from corvane-cli's"
grep -q '^ VERS\. *2\.0' "$work/window.las" || fail "no LAS 2.0 version line"

# Export As > GeoJSON File... of a report without GPS columns: refused, nothing written.
refusals="$(dialog_count "EXPORT NOT POSSIBLE!")"
focus
xdotool key --delay 150 alt+f e
for _ in 1 2 3 4; do xdotool key Down; done
xdotool key Return
keys_to "EXPORT NOT POSSIBLE!" Return
gone "EXPORT NOT POSSIBLE!"
[ "$(dialog_count "EXPORT NOT POSSIBLE!")" = "$((refusals + 1))" ] || fail "no refusal of GeoJSON without GPS columns"
grep '"caption":"EXPORT NOT POSSIBLE!"' "$work/trace/dialogs.jsonl" | grep -q "CSV File" || fail "the refusal does not point to the CSV export"

# A GPS report handed over by a second start opens in the running program; its GeoJSON.
"$make_report" "$work/g.rpx" 30 gps || fail "no GPS report made"
"$app" "$work/g.rpx" >"$work/second.log" 2>&1 || fail "the second start failed: $(cat "$work/second.log")"
wait_for test -s "$work/trace/layout-g.json"
export_by_keys 4 "$work/window.geojson" no
"$cli" report export "$work/g.rpx" --format geojson -o "$work/ref.geojson"
cmp "$work/window.geojson" "$work/ref.geojson" || fail "the window's GeoJSON export differs from corvane-cli's"
[ "$(json "$work/window.geojson" "len(t['features'])")" = 20 ] || fail "not one point per record with a fix"
[ "$(json "$work/window.geojson" "t['records_without_fix']")" = 10 ] || fail "the records without a fix are not counted"
if command -v ogrinfo >/dev/null; then
  ogrinfo -ro -al -so "$work/window.geojson" >"$work/ogr.txt" 2>&1 || fail "GDAL cannot read the GeoJSON: $(cat "$work/ogr.txt")"
  grep -q 'Feature Count: 20' "$work/ogr.txt" || fail "GDAL counts other features: $(cat "$work/ogr.txt")"
fi

echo "export flow passed"
