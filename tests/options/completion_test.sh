#!/usr/bin/env bash
# Completes words with the bash completion scripts the build wrote, in a real bash: each case
# sources a script, sets COMP_WORDS and COMP_CWORD as bash does for a command line and checks
# COMPREPLY.
# usage: completion_test.sh COMPLETIONS_DIR
set -uo pipefail
completions=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/media folder/tmp" "$work/other"
touch "$work/media folder/clip.flv" "$work/meadow.png" "$work/other/run.flv"
failures=0

# expect PROGRAM 'WORD...' 'COMPREPLY...': the last word is the one being completed; bash has
# already split "--option=value" into --option, = and value.
expect() {
  local program=$1 words=$2 wanted=$3 got
  got=$(
    source "$completions/$program" || exit 1
    read -r -a COMP_WORDS <<<"$program $words"
    [[ $words == *' ' || -z $words ]] && COMP_WORDS+=('')
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    "_${program//-/_}"
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
  )
  if [[ "${got% }" != "$wanted" ]]; then
    echo "FAILED: $program $words<TAB> offered '${got% }', not '$wanted'"
    failures=$((failures + 1))
  fi
}

cd "$work" || exit 1
# Subcommands and options of kadrel-cli, and the options of a subcommand.
expect kadrel-cli '' 'capture completion info plan render share upload'
expect kadrel-cli 'c' 'capture completion'
expect kadrel-cli '--v' '--version'
expect kadrel-cli 'capture --st' '--storage-root'
expect kadrel-cli 'upload --p' '--private-dir'
expect kadrel-cli 'completion ' 'bash'
# Values: folders for a folder, the camera's names, the words of a choice, nothing for free text.
expect kadrel-cli 'capture --storage-root m' 'media folder'
expect kadrel-cli 'capture --storage-root = m' 'media folder'
expect kadrel-cli 'capture --camera t' 'test'
expect kadrel-cli 'plan --camera = n' 'none'
expect kadrel-cli 'capture --clock w' 'wall'
expect kadrel-cli 'render --fps ' ''
expect kadrel-cli 'capture --mi' '--mirror'
expect kadrel-cli 'capture --mirror ' ''
# A value is not taken for the subcommand, and the operands of render are files.
expect kadrel-cli 'render --fps 30 me' 'meadow.png media folder'
expect kadrel-cli 'render --out me' 'meadow.png media folder'
expect kadrel-cli 'info other/' 'other/run.flv'

# kadrel has no subcommands; its shared options complete as kadrel-cli's do.
expect kadrel '--ca' '--camera'
expect kadrel '--' '--camera --completion --help --private-dir --size --stats --storage-root --version'
expect kadrel '--camera ' 'auto none test'
expect kadrel '--private-dir o' 'other'
expect kadrel '--completion ' 'bash'
expect kadrel '--size ' ''

# kadrel-gateway: options before its subcommand take values, so add-user is still found.
expect kadrel-gateway 'a' 'add-user'
expect kadrel-gateway '--data other add-user -' '--data --database --help --replace -h'
expect kadrel-gateway '--cert m' 'meadow.png media folder'
expect kadrel-gateway '--data o' 'other'

[ "$failures" -eq 0 ] || exit 1
echo "completion test passed"
