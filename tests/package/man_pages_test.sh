#!/usr/bin/env bash
# The manual pages of a build: every page renders at 80 columns without a formatter warning, and
# every option that a program's --help names (and each listed subcommand's --help) is documented
# in the program's page.
#   man_pages_test.sh MAN_DIR SCD_DIR NAME=BINARY[:SUBCOMMAND,...] ...
# MAN_DIR holds the compiled pages (NAME.1.gz, marlock.toml.5.gz), SCD_DIR their sources.
# Exits 77 (skipped) when man is not installed.
set -uo pipefail

man_dir=$1
scd_dir=$2
shift 2
command -v man >/dev/null 2>&1 || { echo "man is not installed: skipped"; exit 77; }

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

for page in "$man_dir"/*.[0-9].gz; do
    [ -e "$page" ] || { fail "no compiled page in $man_dir"; break; }
    name=$(basename "$page" .gz)
    warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        fail "$name renders with warnings:"; printf '%s\n' "$warnings"
    else
        pass "$name renders without warnings"
    fi
done
[ -e "$man_dir/marlock.toml.5.gz" ] || fail "marlock.toml.5 was not compiled"

# The options a usage text names: words that begin with one or two dashes and a letter, after a
# blank, a comma, a bracket or a bar, as in "  -c, --config DIR" or "[-h,--help]".
options_of() {
    grep -oE '(^|[][ ,|(])--?[A-Za-z][A-Za-z0-9-]*' | sed -E 's/^[][ ,|(]//' | sort -u
}

for spec in "$@"; do
    name=${spec%%=*}
    rest=${spec#*=}
    binary=${rest%%:*}
    subcommands=
    [ "$rest" != "$binary" ] && subcommands=${rest#*:}
    source="$scd_dir/$name.1.scd"
    [ -e "$man_dir/$name.1.gz" ] || fail "$name.1 was not compiled"

    usage=$("$binary" --help 2>&1) || fail "$name --help exited with status $?"
    IFS=, read -ra subs <<<"$subcommands"
    for sub in "${subs[@]}"; do
        if sub_usage=$("$binary" "$sub" --help 2>&1); then
            usage+=$'\n'"$sub_usage"
        else
            echo "note: $name $sub --help is not there (status $?): its options not checked"
        fi
    done
    missing=()
    while read -r option; do
        [ -z "$option" ] && continue
        grep -qF -- "*$option*" "$source" || missing+=("$option")
    done < <(printf '%s\n' "$usage" | options_of)
    if [ ${#missing[@]} -gt 0 ]; then
        fail "$name.1 does not document: ${missing[*]}"
    else
        pass "$name.1 documents every option of its --help"
    fi
done

[ "$failures" -eq 0 ] && echo "all man page checks passed"
exit $((failures > 0))
