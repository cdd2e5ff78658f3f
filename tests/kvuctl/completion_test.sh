#!/usr/bin/env bash
# Sources kvuctl's bash completion as bash-completion would and completes command lines the way
# bash does on Tab: each row is the words typed (the last one being completed) and the words
# offered, in order.
# The zsh one is only read by zsh for its syntax (a missing zsh fails under CI=true).
# Usage: completion_test.sh BASH_COMPLETION [ZSH_COMPLETION]
set -uo pipefail
source "${1:?completion file}"
zsh_file=${2:-}
[ -z "$zsh_file" ] || zsh_file=$(cd "$(dirname "$zsh_file")" && pwd)/$(basename "$zsh_file")

# A folder with preset files and others, so that file arguments show what they offer.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch fleet.all group.wwan site.wifi UPPER.ALL notes.txt
mkdir backups

failed=0
# complete WORDS... -- EXPECTED...
complete_line() {
    local -a typed=() expected=()
    while [ "$1" != "--" ]; do typed+=("$1"); shift; done
    shift
    expected=("$@")
    COMP_WORDS=("${typed[@]}")
    COMP_CWORD=$((${#typed[@]} - 1))
    COMP_LINE="${typed[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _kvuctl kvuctl "${typed[-1]}" "${typed[-2]:-}"
    local got expect
    got=$(printf '%s|' "${COMPREPLY[@]}" | LC_ALL=C tr '\n' ' ')
    expect=$(printf '%s|' "${expected[@]}")
    # The order of file names is the system's; compare them sorted.
    got=$(tr '|' '\n' <<<"$got" | LC_ALL=C sort | tr '\n' '|')
    expect=$(tr '|' '\n' <<<"$expect" | LC_ALL=C sort | tr '\n' '|')
    if [ "$got" = "$expect" ]; then
        echo "PASS: '${typed[*]}'"
    else
        echo "FAIL: '${typed[*]}': got [$got], expected [$expect]"
        failed=$((failed + 1))
    fi
}

complete_line kvuctl w -- "write " "watch "
complete_line kvuctl --p -- "--port "
complete_line kvuctl "" -- "list " "show " "read " "write " "diff " "erase " "watch "
complete_line kvuctl -p /dev/ttyACM0 d -- "diff "
complete_line kvuctl --log "" -- "DEBUG " "INFO "
complete_line kvuctl erase --y -- "--yes "
complete_line kvuctl list -t -- "-t "
complete_line kvuctl --te -- "--terse "
complete_line kvuctl write --d -- "--dry-run "
complete_line kvuctl write --group 2 --n -- "--no-verify "
complete_line kvuctl watch "" -- "write "
complete_line kvuctl --json watch write --no -- "--no-verify "
# Preset files and folders for write, diff and watch write; any file for -o and --report.
complete_line kvuctl write "" -- "fleet.all" "group.wwan" "site.wifi" "UPPER.ALL" "backups/"
complete_line kvuctl diff f -- "fleet.all"
complete_line kvuctl watch write s -- "site.wifi"
complete_line kvuctl read -o "" -- "fleet.all" "group.wwan" "site.wifi" "UPPER.ALL" "notes.txt" \
    "backups/"
complete_line kvuctl --report n -- "notes.txt"
complete_line kvuctl --group "" -- "1 " "2 " "3 " "4 "

if [ -n "$zsh_file" ]; then
    if command -v zsh >/dev/null; then
        if zsh -n "$zsh_file"; then
            echo "PASS: zsh reads $(basename "$zsh_file")"
        else
            echo "FAIL: zsh cannot read $(basename "$zsh_file")"
            failed=$((failed + 1))
        fi
    elif [ "${CI:-}" = true ]; then
        echo "FAIL: no zsh to read $(basename "$zsh_file") (scripts/deps.sh test installs it)"
        failed=$((failed + 1))
    else
        echo "SKIP: no zsh to read $(basename "$zsh_file")"
    fi
fi

[ "$failed" -eq 0 ] || { echo "$failed completion(s) wrong"; exit 1; }
echo "all completions as expected"
