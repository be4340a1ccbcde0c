#!/usr/bin/env bash
# Builds the browser version into build-web/ and serves it on 127.0.0.1 until Ctrl+C.
# Usage: scripts/serve-web.sh [PORT]   (default 8000)
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  -h|--help) echo "Usage: scripts/serve-web.sh [PORT]   builds build-web/ and serves it on 127.0.0.1:PORT (8000)"; exit 0 ;;
esac
port=${1:-8000}
if ! [[ "$port" =~ ^[0-9]{1,5}$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
  echo "serve-web.sh: $port is not a port number (1 to 65535)" >&2
  exit 2
fi
# Asked before the build, and by the server itself after it: the port can be taken in between.
port_free() {
  /usr/bin/python3 -c 'import socket, sys
s = socket.socket()
try:
    s.bind(("127.0.0.1", int(sys.argv[1])))
except OSError as error:
    print(error.strerror or error, file=sys.stderr)
    sys.exit(1)' "$1"
}
port_taken() {
  echo "serve-web.sh: port $port on 127.0.0.1 is taken ($1): another server runs there, or pick another" \
       "port: scripts/serve-web.sh $(( port < 65535 ? port + 1 : port - 1 ))" >&2
  exit 1
}
if ! why=$(port_free "$port" 2>&1); then port_taken "$why"; fi
emcmake cmake -S . -B build-web -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-web -j "$(nproc)"
# The server binds before it says where to go, so that nothing points at a port it did not get.
exec /usr/bin/python3 - "$port" build-web/bin <<'PY'
import functools, http.server, sys
port, root = int(sys.argv[1]), sys.argv[2]
try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
                                             functools.partial(http.server.SimpleHTTPRequestHandler, directory=root))
except OSError as error:
    print(f"serve-web.sh: port {port} on 127.0.0.1 is taken ({error.strerror or error}): another server runs there, "
          f"or pick another port: scripts/serve-web.sh {port + 1 if port < 65535 else port - 1}", file=sys.stderr)
    sys.exit(1)
print(f"Open http://127.0.0.1:{port}/index.html (Ctrl+C stops the server)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
