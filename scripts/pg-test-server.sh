#!/usr/bin/env bash
# A throwaway PostgreSQL cluster on 127.0.0.1 for the test suites.
#   pg-test-server.sh start DIR   initialises a cluster in DIR, starts it on a free port and prints
#                                 "export OSTREL_TEST_PG_...=..." lines for eval (OSTREL_TEST_PG_DIR
#                                 is DIR)
#   pg-test-server.sh stop DIR    stops it (does nothing when nothing runs there)
#   pg-test-server.sh restart DIR stops it as an administrator would (open connections are cut,
#                                 committed work is kept) and starts it again on the same port
# The server runs as an unprivileged user: as root, as "postgres", with DIR handed over to it.
# Trust authentication is used: the cluster listens on loopback only and lives for one test run.
set -euo pipefail

usage() {
    echo "usage: $0 start|stop|restart DIR" >&2
    exit 2
}
[ $# -eq 2 ] || usage
action=$1
dir=$2
[ -n "$dir" ] || usage

bindir=""
for candidate in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
    if [ -x "$candidate/initdb" ] && [ -x "$candidate/pg_ctl" ]; then
        bindir=$candidate
        break
    fi
done
if [ -z "$bindir" ]; then
    echo "pg-test-server: no PostgreSQL server found in /usr/lib/postgresql (install postgresql)" >&2
    exit 1
fi

if [ "$(id -u)" -eq 0 ]; then
    server_user=postgres
    as_server() { runuser -u "$server_user" -- "$@" </dev/null; }
else
    server_user=$(id -un)
    as_server() { "$@" </dev/null; }
fi

data="$dir/data"
log="$dir/server.log"

server_options() {
    echo "-c listen_addresses=127.0.0.1 -c port=$1 -c unix_socket_directories='$dir' \
         -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200"
}

case "$action" in
stop)
    if [ -f "$data/postmaster.pid" ]; then
        as_server "$bindir/pg_ctl" -D "$data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    exit 0
    ;;
restart)
    dir=$(cd "$dir" && pwd)
    data="$dir/data"
    log="$dir/server.log"
    port=$(cat "$dir/port" 2>/dev/null || true)
    if [ -z "$port" ]; then
        echo "pg-test-server: no server was started in $dir" >&2
        exit 1
    fi
    as_server "$bindir/pg_ctl" -D "$data" -m fast -w stop >/dev/null 2>&1 || true
    if ! as_server "$bindir/pg_ctl" -D "$data" -l "$log" -w -t 30 start -o "$(server_options "$port")" >/dev/null 2>&1; then
        echo "pg-test-server: the server did not start again; its log follows" >&2
        cat "$log" >&2 || true
        exit 1
    fi
    exit 0
    ;;
start) ;;
*) usage ;;
esac

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
data="$dir/data"
log="$dir/server.log"
if [ "$(id -u)" -eq 0 ]; then
    chown "$server_user": "$dir"
fi
chmod 700 "$dir"
if ! as_server test -w "$dir"; then
    echo "pg-test-server: $server_user cannot write to $dir (are its parent folders open to it?)" >&2
    exit 1
fi

user=ostrel_test
if [ ! -f "$data/PG_VERSION" ]; then
    # C collation: text orders by code point, as it does in SQLite.
    if ! as_server "$bindir/initdb" -D "$data" -U "$user" -A trust -E UTF8 --locale=C --no-sync \
        >"$dir/initdb.log" 2>&1; then
        cat "$dir/initdb.log" >&2
        exit 1
    fi
fi

if [ -f "$data/postmaster.pid" ] && as_server "$bindir/pg_ctl" -D "$data" status >/dev/null 2>&1; then
    echo "pg-test-server: a server already runs in $dir; stop it first" >&2
    exit 1
fi

# A free port: try a random one and the following ones until the server binds.
port=""
base=$((20000 + RANDOM % 30000))
for offset in $(seq 0 39); do
    candidate=$((base + offset))
    if (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
        continue # something listens there already
    fi
    if as_server "$bindir/pg_ctl" -D "$data" -l "$log" -w -t 30 start -o "$(server_options "$candidate")" \
        >/dev/null 2>&1; then
        port=$candidate
        break
    fi
done
if [ -z "$port" ]; then
    echo "pg-test-server: the server did not start; its log follows" >&2
    cat "$log" >&2 || true
    exit 1
fi

echo "$port" >"$dir/port"
echo "export OSTREL_TEST_PG_HOST=127.0.0.1"
echo "export OSTREL_TEST_PG_PORT=$port"
echo "export OSTREL_TEST_PG_USER=$user"
echo "export OSTREL_TEST_PG_DB=postgres"
# The cluster's folder, for the test that restarts the server (restart DIR).
echo "export OSTREL_TEST_PG_DIR=$dir"
