# Sourced, not run: on_virtual_screen for the scripts that need a private X
# server.
#
# on_virtual_screen GEOMETRY COMMAND [ARGS...] runs the command (a program
# or a shell function) with DISPLAY set to a fresh Xvfb of that geometry
# ("1920x1080x24") and stops the server afterwards; it returns the
# command's status. The server picks a free display number itself and says
# which (-displayfd), so runs side by side never race for one, as guessing
# a number first (xvfb-run -a) does.
on_virtual_screen() {
  local geometry=$1
  shift
  local fifo server number status=0
  fifo=$(mktemp -u "${TMPDIR:-/tmp}/vantorel-display-XXXXXX")
  mkfifo "$fifo"
  # -noreset: a server that starts over when its last client leaves turns
  # away whoever connects meanwhile.
  Xvfb -displayfd 3 -screen 0 "$geometry" -nolisten tcp -noreset 3>"$fifo" >/dev/null 2>&1 &
  server=$!
  # The number comes once the server accepts connections; nothing (end of
  # file) when it could not start.
  read -r number <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$number" ]; then
    echo "no private X server: Xvfb did not start" >&2
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    return 1
  fi
  DISPLAY=":$number" "$@" || status=$?
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  return "$status"
}
