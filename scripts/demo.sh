#!/bin/bash
# A demonstration run: sets up and builds whatever is missing, then, under
# Wine in a throw-away prefix, lets the client application stand-in start
# the crash reporter, register with it and crash for real, and tells what
# the reporter did about it: its log, the dump written and removed, the
# analysis text, the crash data archive as the object store received it, the
# debugger line, the BI log post and how the reporter ended.
#
# Every step is checked: one that does not happen as expected ends the run
# with status 1 and one line naming the step and why, and the work folder
# stays for a look. After a run that went as expected it is removed.
set -eEuo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export ROOT
BUILD="$ROOT/build"
DEMO="$(mktemp -d /tmp/quillavera-demo.XXXXXX)"
export QV_WINEPREFIX="$DEMO/wineprefix"
WINE_RUN="$BUILD/wine_run.sh"
BIN="$BUILD/bin"
STEP="Set-up"
PIDS=()
DATA=""
SUCCEEDED=0

fail() {
  echo "demo: FAILED at \"$STEP\": $*" >&2
  exit 1
}

# What is left to look at after a failure.
keep_work_folder() {
  if [ -n "$DATA" ] && [ -f "$DATA/quillavera.elog" ]; then
    python3 "$ROOT/testing/qzcrypto_tools/qzcrypto_format.py" decrypt \
      "$DATA/quillavera.elog" >"$DEMO/quillavera.log.txt" 2>/dev/null || true
  fi
  echo "demo: the work folder stays: $DEMO" >&2
  local name what
  while read -r name what; do
    [ -s "$DEMO/$name" ] && echo "demo:   $name: $what" >&2
  done <<'FILES'
build.log the build's output
client.out the client application's lines (registration, its crash)
client.err the client's standard error with the debugger output
quillavera.log.txt the reporter's and the client's log, decrypted
wineprefix.server.log Wine's server (a program that ended without a word)
jov.err the fake object-storage service
feedback.err the fake feedback service
FILES
  return 0
}

cleanup() {
  local status=$?
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  [ -x "$WINE_RUN" ] && "$WINE_RUN" --stop >/dev/null 2>&1 || true
  # A run stopped before anything was made leaves nothing to look at.
  if { [ "$status" = 0 ] && [ "$SUCCEEDED" = 1 ]; } || [ -z "$(ls -A "$DEMO")" ]; then
    rm -rf "$DEMO"
  else
    keep_work_folder
  fi
}
trap cleanup EXIT
# A command that failed where none should: the run ends there. Subshells
# leave the word to the script itself.
trap 'status=$?; [ "$BASH_SUBSHELL" != 0 ] ||
  echo "demo: FAILED at \"$STEP\": line $LINENO ended with status $status" >&2' ERR

step() {
  STEP="$1"
  echo "== $1"
}

# Polls until the command succeeds; false after |seconds|.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Whether |file| holds |pattern|, or process |pid| has ended (so a waiter
# stops at once when what it waits for can no longer come).
seen_or_ended() { grep -q "$3" "$2" 2>/dev/null || ! kill -0 "$1" 2>/dev/null; }

win_path() { echo "Z:${1//\//\\}"; }
json_field() { sed -n "s/.*\"$1\": \\([^,}]*\\).*/\\1/p" | head -1 | tr -d '"'; }
last_line() { tail -n 1 "$1" 2>/dev/null | tr -d '\r'; }

# Starts a fake service that prints "port N" once it listens; sets PORT.
start_fake() {
  local name="$1" out="$2" err="$3" pid
  shift 3
  "$@" >"$out" 2>"$err" &
  pid=$!
  PIDS+=("$pid")
  wait_until 20 seen_or_ended "$pid" "$out" '^port ' ||
    fail "the $name did not say its port within 20 s"
  grep -q '^port ' "$out" ||
    fail "the $name ended without listening: $(last_line "$err")"
  PORT="$(awk '/^port /{print $2; exit}' "$out")"
  LAST_PID="$pid"
}

# The build's progress in a few lines: ninja's "[n/N]" at each quarter.
build_progress() {
  awk '
    /^\[[0-9]+\/[0-9]+\]/ {
      split(substr($1, 2, length($1) - 2), count, "/")
      # "[0/N]" is ninja re-checking the build files, not a step.
      if (count[1] + 0 == 0 || count[2] + 0 == 0) next
      if (!shown) { print "    " count[2] " steps to build"; shown = 1 }
      quarter = int(4 * count[1] / count[2])
      if (quarter > last) {
        last = quarter
        printf "    %3d%% (%d of %d)\n", 25 * quarter, count[1], count[2]
      }
      fflush()
    }
    /no work to do/ { print "    up to date"; fflush() }'
}

step "Set-up"
bash "$ROOT/scripts/setup.sh" || fail "scripts/setup.sh ended with status $?"

step "Building (into $BUILD)"
if ! bash "$ROOT/scripts/build.sh" 2>&1 | tee "$DEMO/build.log" | build_progress; then
  grep -E -A3 'error|FAILED' "$DEMO/build.log" | tail -n 12 | sed 's/^/    /'
  fail "scripts/build.sh failed: see $DEMO/build.log"
fi

step "Booting a throw-away Wine prefix"
"$WINE_RUN" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
users=("$QV_WINEPREFIX"/drive_c/users/*/AppData/Local)
[ -d "${users[0]}" ] ||
  fail "the prefix has no user's AppData\\Local folder: see $QV_WINEPREFIX.server.log"
DATA="${users[0]}/Kestrix/QuillaVera"
DUMPS="$DATA/dumps"
# Shows the debugger output (OutputDebugStringW) on standard error.
export WINEDEBUG="-all,warn+seh"

# The reporter removes the analysis text once the archive holding the dump
# is stored; a second name for the same file keeps what the stack walker
# wrote, to show it.
mkdir -p "$DUMPS"
: >"$DUMPS/dump_analyse_result.txt"
ln "$DUMPS/dump_analyse_result.txt" "$DEMO/analysis.txt"

step "The client leaves its report parameters and cookie; the fake services listen"
# The token service, the LBS endpoints and the storage servers in one fake.
mkdir -p "$DEMO/objects"
start_fake "fake object-storage service" "$DEMO/jov.port" "$DEMO/jov.err" \
  python3 "$ROOT/testing/jov_services/fake_jov_services.py" \
  --objects "$DEMO/stored.txt" --object-folder "$DEMO/objects" --lifetime 900
JOV_PID="$LAST_PID"
export QV_TEST_LBS_PORT="$PORT"
cat >"$DUMPS/appParam" <<JSON
{"appChannel": "stable", "appVersion": "3.2.1", "appPlatform": "win64",
 "buildVersion": "3201", "patchVersion": "7", "host": "127.0.0.1:$QV_TEST_LBS_PORT",
 "model": "XPS 13", "brand": "Dell", "osVersion": "10.0.19045",
 "startTime": "2026-12-10T09:00:00", "GPU": "Iris Xe"}
JSON
COOKIE='uid=42; token=demo&session=9'
printf '%s' "$COOKIE" >"$DEMO/cookie"
python3 "$ROOT/testing/qzcrypto_tools/qzcrypto_format.py" encrypt "$DEMO/cookie" \
  "$DUMPS/cookie_json" || fail "the cookie could not be encrypted"
start_fake "fake feedback service" "$DEMO/feedback.port" "$DEMO/feedback.err" \
  python3 "$ROOT/testing/fake_feedback_server/fake_feedback_server.py" \
  --record "$DEMO/feedback.jsonl" --lifetime 900
export QV_TEST_FEEDBACK_PORT="$PORT"
echo "    appParam and cookie_json (\"$COOKIE\") in the dumps folder;"
echo "    object storage on 127.0.0.1:$QV_TEST_LBS_PORT, feedback service on 127.0.0.1:$QV_TEST_FEEDBACK_PORT"

step "The client application starts the crash reporter and registers"
mkfifo "$DEMO/commands"
"$WINE_RUN" "$BIN/client_application.exe" \
  "--start-reporter=$(win_path "$BIN/quillavera_crash_reporter.exe")" \
  <"$DEMO/commands" >"$DEMO/client.out" 2>"$DEMO/client.err" &
CLIENT_RUN_PID=$!
PIDS+=("$CLIENT_RUN_PID")
exec 3>"$DEMO/commands"
wait_until 60 seen_or_ended "$CLIENT_RUN_PID" "$DEMO/client.out" '"registered"' ||
  fail "the client did not register within 60 s (see client.out)"
grep -q '"registered"' "$DEMO/client.out" ||
  fail "the client ended before it registered: $(last_line "$DEMO/client.out")"
REPORTER_PID="$(grep '"reporter"' "$DEMO/client.out" | json_field pid)"
CLIENT_PID="$(grep '"registered"' "$DEMO/client.out" | json_field pid)"
[ -n "$REPORTER_PID" ] || fail "the client registered without starting the reporter"
echo "    reporter (Windows pid $REPORTER_PID) is up; client (pid $CLIENT_PID) registered"
"$WINE_RUN" "$BIN/client_application.exe" "--watch-process=$REPORTER_PID" \
  </dev/null >"$DEMO/reporter.exit" 2>/dev/null &
WATCH_PID=$!
PIDS+=("$WATCH_PID")

# Notes every dump that appears while the crash is handled.
( while :; do ls "$DUMPS" 2>/dev/null | grep '\.dmp$' >>"$DEMO/dumps.seen" || true
    sleep 0.05; done ) &
PIDS+=($!)

step "The client crashes (an access violation on its main thread)"
echo crash >&3
wait_until 180 seen_or_ended "$WATCH_PID" "$DEMO/reporter.exit" process_exit ||
  fail "the reporter was still running 180 s after the crash"
grep -q process_exit "$DEMO/reporter.exit" ||
  fail "the reporter's watcher ended without seeing it exit"
exec 3>&-
wait_until 20 seen_or_ended "$CLIENT_RUN_PID" "$DEMO/client.out" '"crash_dump"' || true

step "What the reporter did"
STEP="The reporter's log"
echo "Its log, quillavera.elog in the data folder (the client writes there too),"
echo "encrypted record by record; decrypted here by the test tree's own decryptor:"
[ -f "$DATA/quillavera.elog" ] || fail "there is no quillavera.elog in the data folder"
python3 "$ROOT/testing/qzcrypto_tools/qzcrypto_format.py" decrypt "$DATA/quillavera.elog" \
  >"$DEMO/log.txt" || fail "quillavera.elog does not decrypt"
sed 's/^\[[^]]*:\([A-Z_]*\):\([^]]*\)\] /    \1 \2: /' "$DEMO/log.txt"
grep -q 'Process crashed! type: main' "$DEMO/log.txt" ||
  fail "the log has no \"Process crashed! type: main\" record"
echo "    (the handle and GDI counts read 0: Wine answers 0 to both questions)"
KEY="$(sed -n 's/.*Crash data url: //p' "$DEMO/log.txt" | tr -d '\r' | head -1)"

STEP="The dump analysis"
echo "Analysis text from the stack walker (dumps\\dump_analyse_result.txt, removed with the dump):"
tr -d '\r' <"$DEMO/analysis.txt" >"$DEMO/analysis.plain"
if ! grep -q 'Crash reason' "$DEMO/analysis.plain"; then
  why="$(grep -o 'Analyse dump failed! result: [0-9-]*' "$DEMO/log.txt" | head -1 || true)"
  fail "the stack walker's text has no crash reason${why:+ (the log: \"$why\")}"
fi
awk '/Crash reason|Crash address/ { print } /\(crashed\)/ { print; getline; print }' \
  "$DEMO/analysis.plain" | sed 's/^/    /'

STEP="The dump"
DUMP="$(sort -u "$DEMO/dumps.seen" 2>/dev/null | head -1)"
[ -n "$DUMP" ] || fail "no .dmp file appeared in the dumps folder"
[ ! -e "$DUMPS/$DUMP" ] || fail "dumps\\$DUMP is still there, the archive holding it was not stored or kept"
echo "Dump written: dumps\\$DUMP (removed once the archive holding it was stored)"

STEP="The crash data archive"
[ -n "$KEY" ] || fail "the log has no \"Crash data url:\" line: the archive was not stored"
LEFT="$(ls "$DUMPS" | grep '^crash_data_.*\.zip$' || true)"
[ -z "$LEFT" ] || fail "the archive $LEFT was kept in the dumps folder, not uploaded"
# The fake writes what it stored when it ends.
kill "$JOV_PID" 2>/dev/null || true
wait "$JOV_PID" 2>/dev/null || true
[ -s "$DEMO/stored.txt" ] || fail "the fake object store holds nothing"
read -r STORED SIZE _ <"$DEMO/stored.txt"
[ "${STORED#*/}" = "$KEY" ] ||
  fail "the store holds $STORED, the log names $KEY"
echo "Crash data archive stored (and deleted locally) as $STORED, $SIZE bytes;"
echo "its object key is the log's \"Crash data url:\" line, the bucket ${STORED%%/*} apart."
echo "Its entries as the store received them (read with Python's zipfile):"
python3 - "$DEMO/objects/${STORED//\//_}" "$DUMP" <<'PY' || fail "the stored archive is not whole"
import sys, zipfile
archive = zipfile.ZipFile(sys.argv[1])
bad = archive.testzip()
if bad:
    sys.exit("entry %s fails its CRC" % bad)
names = [info.filename for info in archive.infolist()]
for info in archive.infolist():
    print("    %10d bytes  %s" % (info.file_size, info.filename))
if not any(name.endswith(sys.argv[2]) for name in names):
    sys.exit("the dump %s is not in it" % sys.argv[2])
PY

STEP="The debugger line"
echo "Debugger output:"
LINE="$(grep -o 'Client requested dump:[^"]*' "$DEMO/client.err" | head -1 || true)"
[ -n "$LINE" ] || fail "no \"Client requested dump:\" line reached the debugger output"
echo "$LINE" | sed 's/\\r\\n/ | /; s/^/    /'

STEP="The BI log post"
echo "BI log posted to the feedback service (the multipart body read with Python's email, BI.zip with zipfile):"
python3 - "$DEMO/feedback.jsonl" "$DATA" "$KEY" <<'PY' || fail "$(cat "$DEMO/bi.why" 2>/dev/null)"
import email.parser, email.policy, io, json, os, sys, zipfile
sys.path.insert(0, os.path.join(os.environ["ROOT"], "testing", "fake_feedback_server"))
import fake_feedback_server as fake

def fail(why):
    with open(os.path.join(os.path.dirname(sys.argv[1]), "bi.why"), "w") as out:
        out.write(why)
    sys.exit(1)

posts = fake.read_records(sys.argv[1]) if os.path.exists(sys.argv[1]) else []
if len(posts) != 1:
    fail("the feedback service got %d posts, not one" % len(posts))
post = posts[0]
headers = dict(post["headers"])
message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
    b"Content-Type: " + headers["Content-Type"].encode() + b"\r\n\r\n" + post["body"])
kinds = []
for part in message.iter_parts():
    archive = zipfile.ZipFile(io.BytesIO(part.get_payload(decode=True)))
    print("    %s %s, Cookie: %s, part %s = %s holding %s" % (
        post["method"], post["path"], headers.get("Cookie"),
        part.get_param("name", header="content-disposition"),
        part.get_filename(), archive.namelist()))
    for name in archive.namelist():
        for line in archive.read(name).decode("latin-1").splitlines():
            stamp, kind, body = line.split("\x01")
            record = json.loads(body)
            kinds.append(kind)
            keys = ("_brand", "appVersion", "resource", "message", "page") \
                if kind == "mobile_monitor" else ("crashdata", "crashinfo")
            print("      record %s %s: %s" % (stamp, kind, ", ".join(
                "%s=%s" % (k, record[k]) for k in keys)))
            if kind == "mobile_monitor" and record["resource"] != sys.argv[3]:
                fail("the record's resource is %s, not the object key" %
                     record["resource"])
if sorted(kinds) != ["crash", "mobile_monitor"]:
    fail("BI.zip holds the records %s, not one mobile_monitor and one crash" % kinds)
print("    (the Cookie header carries the cookie's first '&'-separated field only;")
print("     the page is cut from the crashing frame's line at fixed places, which")
print("     takes the last two characters off the faulting module's name)")
if os.path.exists(os.path.join(sys.argv[2], "Log", "bilog.elog.backup")):
    fail("the BI backup is still there after a delivered post")
print("    BI backup deleted after the post")
PY

STEP="The end"
WAIT="$(grep '"crash_dump"' "$DEMO/client.out" | json_field wait_result)"
CODE="$(json_field code <"$DEMO/reporter.exit")"
[ "$CODE" = 0 ] || fail "the reporter exited with code $CODE, not 0"
[ "$WAIT" = 129 ] ||
  fail "the crashed client's wait ended with ${WAIT:-nothing}, not 129 (not released)"
echo "The reporter exited with code 0, without releasing the crashed client:"
echo "    its wait ended with 129 (WAIT_ABANDONED on the reporter's mutex), as after"
echo "    every main-process crash, where the reporter ends once the crash is handled."
SUCCEEDED=1
echo "== Done: every step happened as expected"
