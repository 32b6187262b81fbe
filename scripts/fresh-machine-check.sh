#!/usr/bin/env bash
# Tries the README's run command as a new user would on a fresh Debian 12 machine: a minimal
# bookworm root made with debootstrap, a clone of one commit of this repository in it, and
# `./scripts/run.sh` run there as root with a clean environment and no display (so the headless
# demo runs). Prints how long each stage took and whether the commands passed.
#
# Usage: sudo scripts/fresh-machine-check.sh [COMMIT]      (COMMIT: HEAD by default)
#   TAVIK_FRESH_COMMANDS the README's commands to run, in order (default "run.sh"; for example
#                      "run.sh test.sh" or "test.sh run.sh"); each is its own stage and log
#   TAVIK_FRESH_ROOT   the root folder (default /var/tmp/tavik-fresh-root); made once and reused
#                      only while its debootstrap finished (a marker file says so)
#   TAVIK_FRESH_KEEP=1 keeps the root folder at the end (default: removed)
#   TAVIK_FRESH_FROM_SCRATCH=1 makes the root anew even when a finished one is there
#   TAVIK_JOBS         build jobs inside the root (passed on to run.sh; default all cores)
#   TAVIK_MIRROR       the Debian mirror (default http://deb.debian.org/debian)
#   TAVIK_FRESH_LOGS   the logs' folder (default /var/tmp/tavik-fresh-logs)
#
# Everything runs in a private mount namespace, so the root's mounts (/proc, /sys, /dev, /dev/pts
# and a private /dev/shm) are never seen outside and vanish with it; they are also unmounted, and
# every process still running inside the root stopped, when the script ends for any reason.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
commit=$(git -C "$repo" rev-parse --verify "${1:-HEAD}^{commit}")
root=${TAVIK_FRESH_ROOT:-/var/tmp/tavik-fresh-root}
mirror=${TAVIK_MIRROR:-http://deb.debian.org/debian}
marker=$root/.tavik-fresh-debootstrap-done
log_dir=${TAVIK_FRESH_LOGS:-/var/tmp/tavik-fresh-logs}
read -r -a commands <<<"${TAVIK_FRESH_COMMANDS:-run.sh}"

[ "$(id -u)" -eq 0 ] || { echo "fresh-machine-check: run as root (debootstrap, chroot, mount)" >&2; exit 2; }

# A private mount namespace first: nothing mounted below can leak into the machine's own tree (its
# /dev is shared with other mount points, so a mount over the root's /dev/shm would otherwise
# propagate to the machine's /dev/shm).
if [ "${TAVIK_FRESH_IN_NAMESPACE:-}" != 1 ]; then
    TAVIK_FRESH_IN_NAMESPACE=1 exec unshare --mount --propagation private "$0" "$commit"
fi

case "$root" in
    /var/tmp/?*) ;;
    *) echo "fresh-machine-check: the root folder must be under /var/tmp ($root)" >&2; exit 2 ;;
esac

minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
stage_times=()
run_start=$SECONDS
mounted=()

# Processes whose root is the fresh root are ours (started through chroot below): stop them by PID.
stop_root_processes() {
    local pid link pids=()
    for link in /proc/[0-9]*/root; do
        pid=${link#/proc/}
        pid=${pid%/root}
        [ "$(readlink "$link" 2>/dev/null)" = "$root" ] && pids+=("$pid")
    done
    [ ${#pids[@]} -eq 0 ] && return 0
    echo "fresh-machine-check: stopping processes left in the root: ${pids[*]}"
    kill -TERM "${pids[@]}" 2>/dev/null || true
    sleep 2
    kill -KILL "${pids[@]}" 2>/dev/null || true
}

unmount_all() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
    done
    mounted=()
}

finish() {
    local status=$? line
    stop_root_processes
    unmount_all
    echo "fresh-machine-check: commit $commit, stage times"
    for line in "${stage_times[@]}"; do echo "  $line"; done
    echo "  total $(minutes $((SECONDS - run_start)))"
    if [ "${TAVIK_FRESH_KEEP:-0}" = 1 ]; then
        echo "fresh-machine-check: root kept in $root"
    elif [ -d "$root" ] && ! grep -q " $root[/ ]" /proc/self/mounts; then
        rm -rf --one-file-system "$root"
        echo "fresh-machine-check: root $root removed"
    fi
    echo "fresh-machine-check: logs in $log_dir"
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT TERM

stage() {   # NAME COMMAND...
    local name=$1 start=$SECONDS status=0
    shift
    echo "fresh-machine-check: stage $name"
    "$@" || status=$?
    stage_times+=("$(printf '%-12s' "$name") $(minutes $((SECONDS - start)))$([ "$status" -eq 0 ] || echo " (failed, exit $status)")")
    echo "fresh-machine-check: stage $name took $(minutes $((SECONDS - start)))$([ "$status" -eq 0 ] || echo ", failed (exit $status)")"
    return "$status"
}

install_debootstrap() {
    command -v debootstrap >/dev/null && return 0
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap
}

make_root() {
    if [ "${TAVIK_FRESH_FROM_SCRATCH:-0}" != 1 ] && [ -f "$marker" ]; then
        echo "fresh-machine-check: reusing the finished root in $root"
        return 0
    fi
    rm -rf --one-file-system "$root"
    mkdir -p "$root"
    # What a new user starts from: a minimal system, git to clone the repository, and the
    # certificates to reach the package registries.
    debootstrap --variant=minbase --include=git,ca-certificates bookworm "$root" "$mirror" \
        >"$log_dir/debootstrap.log" 2>&1 || { tail -n 30 "$log_dir/debootstrap.log" >&2; return 1; }
    touch "$marker"
}

mount_into_root() {
    mount -t proc proc "$root/proc" && mounted+=("$root/proc")
    mount -t sysfs sysfs "$root/sys" && mounted+=("$root/sys")
    mount --bind /dev "$root/dev" && mounted+=("$root/dev")
    mount --bind /dev/pts "$root/dev/pts" && mounted+=("$root/dev/pts")
    # A private /dev/shm: the root's sound servers keep their segments apart from the machine's.
    mount -t tmpfs -o size=1g,mode=1777 tmpfs "$root/dev/shm" && mounted+=("$root/dev/shm")
    # Name resolution for the package registries, as a machine's network set-up would give it.
    cp -L /etc/resolv.conf "$root/etc/resolv.conf"
    # The machine's local certificate authorities too (a network that inspects TLS needs them to
    # reach the Python package registry); public certificates only, no registry settings.
    if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
        cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
        chroot "$root" /usr/sbin/update-ca-certificates >/dev/null 2>&1
    fi
}

clone_commit() {
    rm -rf "$root/root/tavik-sampler"
    git clone --quiet --no-hardlinks --no-checkout "$repo" "$root/root/tavik-sampler"
    git -C "$root/root/tavik-sampler" -c advice.detachedHead=false checkout --quiet "$commit"
    echo "fresh-machine-check: cloned $(git -C "$root/root/tavik-sampler" log --oneline -1)"
}

run_command() {   # SCRIPT (run.sh or test.sh)
    case "$1" in
        run.sh|test.sh) ;;
        *) echo "fresh-machine-check: unknown command $1 (run.sh or test.sh)" >&2; return 2 ;;
    esac
    # A clean environment, as a root login on a new machine gives: no display, no locale set.
    local env=(HOME=/root USER=root LOGNAME=root SHELL=/bin/bash TERM=dumb
               PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
    [ -n "${TAVIK_JOBS:-}" ] && env+=("TAVIK_JOBS=$TAVIK_JOBS")
    chroot "$root" /usr/bin/env -i "${env[@]}" /bin/bash -c "cd /root/tavik-sampler && ./scripts/$1" \
        2>&1 | tee "$log_dir/${1%.sh}.log"
    return "${PIPESTATUS[0]}"
}

mkdir -p "$log_dir"
echo "fresh-machine-check: commit $commit in $root (free space: $(df -h --output=avail /var/tmp | tail -n 1 | tr -d ' '))"
stage debootstrap install_debootstrap
stage root make_root
mount_into_root
stage clone clone_commit
for command in "${commands[@]}"; do
    if stage "$command" run_command "$command"; then
        echo "fresh-machine-check: PASS: ./scripts/$command passed on a fresh Debian 12 root"
    else
        echo "fresh-machine-check: FAIL: ./scripts/$command failed on a fresh Debian 12 root (log: $log_dir/${command%.sh}.log)"
        exit 1
    fi
done
ls -l "$root/root/tavik-sampler/build/headless-render.wav" 2>/dev/null || true
