#!/usr/bin/env bash
# `./run test` on a machine that has nothing but a minimal Debian: a debootstrap minbase chroot of
# bookworm, unpacked anew from its cached tarball each time, gets a clean export of the committed
# tree (`git archive HEAD`) and runs the README's test command inside. Run as root from the top
# of the tree (./run fresh does that):
#   fresh.sh CACHE_DIR
# CACHE_DIR keeps the chroot's tarball and apt's downloads and package lists between runs, so
# that only the first run fetches everything. MARL_FRESH_MIRROR names the Debian mirror;
# otherwise it is taken from the machine's apt sources (deb.debian.org when none fits).
set -euo pipefail

cache=$(realpath -m "$1")
suite=bookworm
tarball=$cache/$suite-minbase.tar.gz
mkdir -p "$cache/apt-cache/partial" "$cache/apt-lists/partial"

# The URI of the first enabled "deb" source, one-line (sources.list, *.list) or deb822
# (*.sources), that serves the suite or the machine's own release by its plain name.
apt_mirror() {
    local codename
    codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
    shopt -s nullglob
    local lists=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list)
    local sources=(/etc/apt/sources.list.d/*.sources)
    shopt -u nullglob
    {
        for f in "${lists[@]}"; do
            [ -r "$f" ] || continue
            # deb [options] URI SUITE COMPONENTS...
            sed -e 's/#.*//' -e 's/\[[^]]*\]//' "$f" | awk '$1 == "deb" { print $2, $3 }'
        done
        for f in "${sources[@]}"; do
            awk '
                function flush() {
                    if (types ~ /(^| )deb( |$)/ && enabled != "no")
                        for (i = 1; i <= nu; i++) for (j = 1; j <= ns; j++) print u[i], s[j]
                    types = ""; enabled = ""; nu = 0; ns = 0
                }
                /^[ \t]*#/ { next }
                /^[ \t]*$/ { flush(); next }
                {
                    key = tolower($1); sub(/:$/, "", key)
                    if (key == "types") { types = ""; for (i = 2; i <= NF; i++) types = types " " $i; types = types " " }
                    else if (key == "uris") { nu = 0; for (i = 2; i <= NF; i++) u[++nu] = $i }
                    else if (key == "suites") { ns = 0; for (i = 2; i <= NF; i++) s[++ns] = $i }
                    else if (key == "enabled") enabled = tolower($2)
                }
                END { flush() }' "$f"
        done
    } | awk -v a="$suite" -v b="$codename" '
        ($1 ~ /^https?:\/\//) && ($2 == a || ($2 == b && b != "")) { print $1; exit }'
}

mirror=${MARL_FRESH_MIRROR:-$(apt_mirror)}
mirror=${mirror:-http://deb.debian.org/debian}

if [ ! -f "$tarball" ]; then
    echo "fresh: building the $suite minbase chroot from $mirror (once; kept as $tarball)"
    staging=$(mktemp -d "$cache/bootstrap.XXXXXX")
    chmod 755 "$staging"  # the chroot's /, which its system users must be able to enter
    if ! debootstrap --variant=minbase --cache-dir="$cache/apt-cache" "$suite" "$staging" "$mirror" \
        >"$cache/debootstrap.log" 2>&1; then
        echo "fresh: debootstrap failed; its log: $cache/debootstrap.log" >&2
        tail -n 20 "$cache/debootstrap.log" >&2
        rm -rf --one-file-system "$staging"
        exit 1
    fi
    packed=$(mktemp "$tarball.XXXXXX")  # renamed into place whole: a run beside it sees none or all
    tar -C "$staging" -czf "$packed" .
    chmod 644 "$packed"
    mv "$packed" "$tarball"
    rm -rf --one-file-system "$staging"
fi

# Unpacked outside the tree, so that nothing that walks or removes build/ (a `rm -rf build`, a
# grep) ever meets the /dev and /proc mounted into it.
root=$(mktemp -d "${TMPDIR:-/var/tmp}/marl-fresh.XXXXXX")
mounted=()

# Ends what the run left running in the chroot (a test's tmux server, say), unmounts everything
# in the reverse order of mounting, then removes the chroot, once nothing is mounted below it.
cleanup() {
    local status=$? pid i
    for pid in /proc/[0-9]*; do
        [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -KILL "${pid#/proc/}" 2>/dev/null
    done
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
        umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
    done
    if grep -q " $root/" /proc/self/mountinfo; then
        echo "fresh: something is still mounted below $root; left in place" >&2
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

mount_in() {  # mount_in TARGET MOUNT-ARGUMENTS...
    local target=$root$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounted+=("$target")
}

tar -C "$root" -xzf "$tarball"
chmod 755 "$root"
mount_in /proc -t proc proc
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
mount_in /dev/shm -t tmpfs -o mode=1777,nosuid,nodev shm
mount_in /var/cache/apt/archives --bind "$cache/apt-cache"
mount_in /var/lib/apt/lists --bind "$cache/apt-lists"
cp /etc/resolv.conf "$root/etc/resolv.conf"
echo "deb $mirror $suite main" >"$root/etc/apt/sources.list"

mkdir -p "$root/src/marlock"
git archive --format=tar HEAD | tar -C "$root/src/marlock" -xf -
echo "fresh: ./run test in the chroot $root on $(git rev-parse --short HEAD) (committed content only)"
chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM="${TERM:-dumb}" \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    /bin/bash -c 'cd /src/marlock && ./run test'
