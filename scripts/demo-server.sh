#!/usr/bin/env bash
# The demo update server: nginx on https://127.0.0.1:8443 (VANTREL_DEMO_PORT, when set, names
# another port), run as the current user, serving build/demo/www with a certificate signed by
# a CA made for it (build/demo/ca.pem).
# Usage: scripts/demo-server.sh start [--launcher-update] | stop | url | launcher-key
#   start  makes (once) the CA and the certificate, publishes the demo release with
#          vantrel-publish (scripts/make-demo-release.sh: the same files each time, logs in
#          build/demo), then starts nginx unless it already runs; prints "started" or
#          "running", and what it builds on standard error. The version record announces no
#          new launcher, or with --launcher-update a newer one (0.1.0, built here by
#          scripts/package.sh, signed with the demo key)
#   stop   stops the nginx of build/demo
#   url    prints the server's address
#   launcher-key  prints the demo launcher key's public half (made once, build/demo), the
#          value of package.sh's --launcher-public-key for launchers that trust the demo
set -euo pipefail
cd "$(dirname "$0")/.."

demo="$PWD/build/demo"
www="$demo/www"
nginx_dir="$demo/nginx"
pid_file="$nginx_dir/nginx.pid"
port="${VANTREL_DEMO_PORT:-8443}"
server="https://127.0.0.1:$port"

launcher_version=0.1.0

usage() { sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

make_certificates() {
  [[ -f "$demo/ca.pem" && -f "$demo/server.pem" && -f "$demo/server.key" ]] && return
  mkdir -p "$demo"
  local ec=(-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes)
  openssl req -x509 "${ec[@]}" -keyout "$demo/ca.key" -out "$demo/ca.pem" -days 3650 \
    -subj "/CN=Vantrel Demo CA" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
  openssl req "${ec[@]}" -keyout "$demo/server.key" -out "$demo/server.csr" \
    -subj "/CN=127.0.0.1" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' \
    > "$demo/server.ext"
  openssl x509 -req -in "$demo/server.csr" -CA "$demo/ca.pem" -CAkey "$demo/ca.key" \
    -CAcreateserial -days 825 -extfile "$demo/server.ext" -out "$demo/server.pem" 2>/dev/null
  chmod 600 "$demo/ca.key" "$demo/server.key"
}

# The demo key pair of new launchers (Ed25519); prints the public key, raw, in base64.
launcher_key() {
  mkdir -p "$demo"
  if [[ ! -f "$demo/launcher_key.pem" ]]; then
    openssl genpkey -algorithm ed25519 -out "$demo/launcher_key.pem"
    chmod 600 "$demo/launcher_key.pem"
  fi
  # The raw key is the last 32 bytes of its DER form.
  openssl pkey -in "$demo/launcher_key.pem" -pubout -outform DER | tail -c 32 | base64 -w0
  echo
}

# Publishes the demo release (scripts/make-demo-release.sh, the same files each time) announcing
# no new launcher, or the newer one, built here and signed with the demo key.
publish_release() {
  if [[ "$1" == off ]]; then
    scripts/make-demo-release.sh "$server" "$www" >/dev/null
    return
  fi
  local key file
  key="$(launcher_key)"
  echo "The newer launcher $launcher_version that --launcher-update announces:" >&2
  scripts/package.sh --server "$server" --ca-bundle "$demo/ca.pem" --launcher-public-key "$key" \
    --launcher-version "$launcher_version" "$demo/launcher-$launcher_version" >&2
  file="$demo/launcher-$launcher_version.exe"
  cp "$demo/launcher-$launcher_version/VantrelLauncher" "$file"
  # A launcher is at least 5000000 bytes: zeros past the program's end, which are never loaded.
  (($(stat -c %s "$file") >= 5000000)) || truncate -s 5000000 "$file"
  scripts/make-demo-release.sh "$server" "$www" --launcher "$file" "$launcher_version" \
    "$demo/launcher_key.pem" "$key" >/dev/null
}

write_config() {
  mkdir -p "$nginx_dir/tmp"
  local user_line=""
  # As root, nginx would hand the requests to "nobody"; keep them with the current user.
  [[ $(id -u) -ne 0 ]] || user_line="user $(id -un) $(id -gn);"
  cat > "$nginx_dir/nginx.conf" <<EOF
$user_line
worker_processes 1;
pid $pid_file;
error_log $nginx_dir/error.log warn;
events { worker_connections 64; }
http {
    types { application/json json; application/zip zip; }
    default_type application/octet-stream;
    access_log $nginx_dir/access.log;
    client_body_temp_path $nginx_dir/tmp/body;
    proxy_temp_path $nginx_dir/tmp/proxy;
    fastcgi_temp_path $nginx_dir/tmp/fastcgi;
    uwsgi_temp_path $nginx_dir/tmp/uwsgi;
    scgi_temp_path $nginx_dir/tmp/scgi;
    sendfile on;
    server {
        listen 127.0.0.1:$port ssl;
        ssl_certificate $demo/server.pem;
        ssl_certificate_key $demo/server.key;
        root $www;
        # The documents always fresh; archives and launchers, named after their versions and
        # published byte for byte the same, cached for good. Ranges come by themselves.
        location /maj/ { add_header Cache-Control "no-cache" always; }
        # Paced like a distant server, so that the progress, pause and resume can be seen.
        location /jeu/ {
            limit_rate 3m;
            add_header Cache-Control "public, max-age=31536000, immutable";
        }
        location /launcher/ { add_header Cache-Control "public, max-age=31536000, immutable"; }
    }
}
EOF
}

# True when the pid file names a live nginx started with this configuration.
running() {
  [[ -f "$pid_file" ]] || return 1
  local pid
  pid="$(cat "$pid_file")"
  [[ "$pid" =~ ^[0-9]+$ ]] && tr '\0' ' ' < "/proc/$pid/cmdline" 2>/dev/null |
    grep -qF "$nginx_dir/nginx.conf"
}

answers() { curl -fsS --cacert "$demo/ca.pem" -o /dev/null "$server/maj/version.json" 2>/dev/null; }

start() {
  make_certificates
  publish_release "$1"
  if running; then
    echo running
    return
  fi
  write_config
  nginx -e "$nginx_dir/error.log" -p "$nginx_dir" -c "$nginx_dir/nginx.conf"
  for _ in $(seq 100); do
    answers && { echo started; return; }
    sleep 0.1
  done
  echo "demo-server.sh: nginx does not answer on $server (see $nginx_dir/error.log)" >&2
  exit 1
}

stop() {
  running || return 0
  local pid
  pid="$(cat "$pid_file")"
  kill -QUIT "$pid"
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
}

(($# <= 2)) || usage
case "${1:-} ${2:-}" in
  "start ") start off ;;
  "start --launcher-update") start on ;;
  "stop ") stop ;;
  "url ") echo "$server" ;;
  "launcher-key ") launcher_key ;;
  *) usage ;;
esac
