# bash completion for spanscan: subcommands, each subcommand's options, and files.
_spanscan() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W 'sum crc16 crc32 crc modsum --help --version' -- "$cur"))
    return
  fi
  local options='--target --scan-all --range --count --json --pad --log-matches --crlf --as-dialog --threads --help --version'
  case ${COMP_WORDS[1]} in
    crc | modsum) options='--target --stored --scan-all --count --threads --help --version' ;;
  esac
  case ${COMP_WORDS[1]} in
    crc) options+=' --model --min-width --list-models' ;;
    modsum) options+=' --accumulator --element --endian --modulus --negate' ;;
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
    -m | --model)
      COMPREPLY=($(compgen -W "all $(spanscan crc --list-models 2>/dev/null | cut -d' ' -f1)" -- "$cur"))
      return ;;
    --stored)
      COMPREPLY=($(compgen -W 'after after:little after:big at:' -- "$cur"))
      return ;;
    --accumulator)
      COMPREPLY=($(compgen -W '8 16 32 64' -- "$cur"))
      return ;;
    --element)
      COMPREPLY=($(compgen -W '1 2 4 8' -- "$cur"))
      return ;;
    --endian)
      COMPREPLY=($(compgen -W 'little big' -- "$cur"))
      return ;;
    --modulus | --min-width)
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
