#!/usr/bin/env bash
# Starts the engine in its run folder: launch.sh BINARY RUN-FOLDER [ARGS...].
# With a display it opens there with the arguments given (none: the title
# menu). Without one, a computer-versus-computer match plays under Xvfb
# (or the arguments given run there) and its rounds land in match.txt.
# The script ends with the engine's exit code.
set -u
if [ $# -lt 2 ]; then
  echo "usage: $0 BINARY RUN-FOLDER [ARGS...]" >&2
  exit 2
fi
binary=$(realpath -- "$1") || exit 2
folder=$2
shift 2
cd -- "$folder" || exit 2
if [ -n "${DISPLAY:-}" ]; then
  exec "$binary" "$@"
fi
echo "No display found: a computer-versus-computer match plays under Xvfb."
if [ $# -eq 0 ]; then
  set -- -p1 brakka -p2 liora -p1.ai 8 -p2.ai 8 -rounds 1 -log match.txt
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$binary" "$@"
