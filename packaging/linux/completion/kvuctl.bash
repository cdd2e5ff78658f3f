# bash completion for kvuctl: commands, their options, and the files and ports they take.
# Installed as share/bash-completion/completions/kvuctl, loaded when kvuctl is first completed.

# The preset files and folders under the word being completed.
_kvuctl_presets() {
    local path
    while IFS= read -r path; do
        if [[ -d $path ]]; then
            COMPREPLY+=("$path/")
        else
            case ${path,,} in
                *.all | *.wwan | *.wifi) COMPREPLY+=("$path") ;;
            esac
        fi
    done < <(compgen -f -- "$1")
}

_kvuctl_files() {
    local path
    while IFS= read -r path; do
        [[ -d $path ]] && path+=/
        COMPREPLY+=("$path")
    done < <(compgen -f -- "$1")
}

# Words, unlike file names, are followed by a space: the matches of WORDS for CURRENT.
_kvuctl_words() {
    local word
    for word in $(compgen -W "$1" -- "$2"); do
        COMPREPLY+=("$word ")
    done
}

_kvuctl() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=
    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    local commands="list show read write diff erase watch"
    local global="-p --port -s --serial -a --all -j --json -t --terse -q --quiet -v --verbose
        --timeout --report --log --log-file --help --version"
    COMPREPLY=()
    # Folders are completed with their slash, and a file name is not followed by a space.
    compopt -o nospace 2>/dev/null

    case $prev in
        -p | --port)
            COMPREPLY=($(compgen -W "$(compgen -G '/dev/ttyACM*'; compgen -G '/dev/ttyUSB*')" \
                -- "$cur"))
            [[ ${#COMPREPLY[@]} -eq 0 ]] && _kvuctl_files "$cur"
            return
            ;;
        --report | --log-file | -o | --output)
            _kvuctl_files "$cur"
            return
            ;;
        --log)
            _kvuctl_words "DEBUG INFO" "$cur"
            return
            ;;
        --group)
            _kvuctl_words "1 2 3 4" "$cur"
            return
            ;;
        -s | --serial | --timeout)
            return
            ;;
    esac

    # The command and, for watch, its own command: the first words that are no option or value.
    local i word command= sub=
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            -p | --port | -s | --serial | --timeout | --report | --log | --log-file | -o | \
                --output | --group) ((i++)) ;;
            -*) ;;
            *)
                if [[ -z $command ]]; then
                    command=$word
                elif [[ $command == watch && -z $sub ]]; then
                    sub=$word
                fi
                ;;
        esac
    done

    if [[ -z $command ]]; then
        [[ $cur == -* ]] && _kvuctl_words "$global" "$cur" || _kvuctl_words "$commands" "$cur"
    else
        local options=
        case $command in
            list) options="--no-query" ;;
            show) options="--show-secrets" ;;
            read) options="-o --output --group --show-secrets" ;;
            write) options="--group --no-verify -n --dry-run" ;;
            diff) options="--group" ;;
            erase) options="-y --yes" ;;
            watch) [[ -n $sub ]] && options="--group --no-verify" ;;
        esac
        if [[ $cur == -* ]]; then
            _kvuctl_words "$options $global" "$cur"
        elif [[ $command == watch && -z $sub ]]; then
            _kvuctl_words "write" "$cur"
        elif [[ $command == write || $command == diff || $command == watch ]]; then
            _kvuctl_presets "$cur"
        fi
    fi
}

complete -F _kvuctl kvuctl
