# bash completion for spanscan: subcommands, each subcommand's options, and files.
_spanscan() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W 'sum crc16 crc32 --help --version' -- "$cur"))
    return
  fi
  local options='--target --scan-all --range --count --json --pad --log-matches --crlf --as-dialog --threads --help --version'
  case ${COMP_WORDS[1]} in
    sum) options+=' --op --initial' ;;
    crc16) options+=' --initial --target-endian' ;;
    crc32) options+=' --target-endian' ;;
    *) return ;;
  esac
  case $prev in
    -o | --op)
      COMPREPLY=($(compgen -W 'add sub xor' -- "$cur"))
      return ;;
    --target-endian)
      COMPREPLY=($(compgen -W 'little big both' -- "$cur"))
      return ;;
    -i | --initial | -t | --target | -r | --range | --threads)
      return ;;
  esac
  local i
  for ((i = 2; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && { compopt -o filenames; COMPREPLY=($(compgen -f -- "$cur")); return; }
  done
  # "-1", "-FF": offsets counted from the end, not options.
  if [[ $cur == --* || $cur == - || ($cur == -* && ! $cur =~ ^-[0-9A-Fa-f]) ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    compopt -o filenames
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _spanscan spanscan
