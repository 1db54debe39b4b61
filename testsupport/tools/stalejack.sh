#!/bin/sh
# Runs a command as on a machine where a killed program left the JACK audio server's metadata
# folder behind with its lock still taken: in a private mount namespace whose /dev/shm is a fresh
# tmpfs holding that folder (testsupport/testdata/jack_db-stale, as it was found) as
# /dev/shm/jack_db-<uid>. Asking JACK for a client there waits for ever; no program may.
#   testsupport/tools/stalejack.sh [-k] command [arguments...]
#     -k  also leave there what a killed JACK server leaves (its socket's name), so that an output
#         that needs the server is tried, and found not to answer
#     e.g. testsupport/tools/stalejack.sh ctest --test-dir build -j4          the whole suite
#          testsupport/tools/stalejack.sh build/tests/platform_tests --gtest_filter='MediaEngine*'
# The command runs in the same process (its id is this script's) as the same user: as root the
# namespace needs nothing more; another user gets a user namespace that maps that user to itself.
# Exits 77 (a skipped test for CTest) when no mount namespace can be made here.
set -eu
server=""
if [ "${1:-}" = "-k" ]; then
  server=1
  shift
fi
if [ $# -eq 0 ]; then
  echo "usage: $0 [-k] command [arguments...]" >&2
  exit 2
fi
folder=$(cd "$(dirname "$0")/../testdata/jack_db-stale" && pwd)
user=""
[ "$(id -u)" -ne 0 ] && user="--map-current-user"
# shellcheck disable=SC2086 # user is one word or none
if ! command -v unshare >/dev/null 2>&1 ||
   ! unshare $user --mount --propagation private sh -c 'mount -t tmpfs tmpfs /dev/shm' 2>/dev/null; then
  echo "$0: a private mount namespace with its own /dev/shm cannot be made here (unshare is missing or not allowed)" >&2
  exit 77
fi
# shellcheck disable=SC2016,SC2086 # expanded by the inner shell
exec unshare $user --mount --propagation private sh -c '
  set -e
  uid=$(id -u)
  mount -t tmpfs tmpfs /dev/shm
  cp -R "$1" "/dev/shm/jack_db-$uid"
  chmod -R u+w "/dev/shm/jack_db-$uid"
  [ -z "$2" ] || : > "/dev/shm/jack_default_${uid}_0"
  shift 2
  exec "$@"' stalejack "$folder" "$server" "$@"
