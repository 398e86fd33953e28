# bash completion for spanscan: subcommands, each subcommand's options, and files.
_spanscan() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W 'sum crc16 crc32 --help --version' -- "$cur"))
    return
  fi
  local options='--target --log-matches --scan-all --count --crlf --help'
  case ${COMP_WORDS[1]} in
    sum) options+=' --op --initial' ;;
    crc16) options+=' --initial' ;;
    crc32) ;;
    *) return ;;
  esac
  case $prev in
    --op)
      COMPREPLY=($(compgen -W 'add sub xor' -- "$cur"))
      return ;;
    --initial | --target)
      return ;;
  esac
  local i
  for ((i = 2; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && { compopt -o filenames; COMPREPLY=($(compgen -f -- "$cur")); return; }
  done
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    compopt -o filenames
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _spanscan spanscan
