# bash completion for spanscan: commands, each command's options, and files.
_spanscan() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W 'sum crc16 crc32 crc modsum fletcher polyhash reverse identify help --help --version' -- "$cur"))
    return
  fi
  local options='--target --check --scan-all --range --count --json --pad --crlf --threads --start-range --end-range --help --version'
  case ${COMP_WORDS[1]} in
    help)
      ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W 'sum crc16 crc32 crc modsum fletcher polyhash reverse identify' -- "$cur"))
      return ;;
    crc) options+=' --each --group --model --min-width --list-models --word --in-endian --out-endian --stored --target-endian' ;;
    modsum) options+=' --each --group --model --accumulator --element --endian --modulus --ones-complement --negate --initial --signed --stored --target-endian' ;;
    fletcher | polyhash) options+=' --each --model --list-models --word --in-endian --out-endian --signed --stored --target-endian' ;;
    reverse) options='--family --width --stored --threads --help --version' ;;
    identify) options='--min-width --top --header --fnv --json --threads --help --version' ;;
    sum) options+=' --op --initial --as-dialog --log-matches' ;;
    crc16) options+=' --each --group --initial --target-endian --as-dialog --log-matches' ;;
    crc32) options+=' --each --group --target-endian --as-dialog --log-matches' ;;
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
      # The catalogue's names: the lines that do not start with a space.
      COMPREPLY=($(compgen -W "all $(spanscan "${COMP_WORDS[1]}" --list-models 2>/dev/null | grep -v '^ ' | cut -d' ' -f1)" -- "$cur"))
      return ;;
    --stored)
      if [[ ${COMP_WORDS[1]} == reverse ]]; then
        COMPREPLY=($(compgen -W 'end end:little end:big at:' -- "$cur"))
      else
        COMPREPLY=($(compgen -W 'after after:little after:big at:' -- "$cur"))
      fi
      return ;;
    -f | --family)
      COMPREPLY=($(compgen -W 'crc modsum fletcher polyhash' -- "$cur"))
      return ;;
    --accumulator)
      COMPREPLY=($(compgen -W '8 16 32 64' -- "$cur"))
      return ;;
    --element)
      COMPREPLY=($(compgen -W '1 2 4 8' -- "$cur"))
      return ;;
    --word)
      COMPREPLY=($(compgen -W '8 16 32 64' -- "$cur"))
      return ;;
    --endian | --in-endian | --out-endian)
      COMPREPLY=($(compgen -W 'little big' -- "$cur"))
      return ;;
    --modulus | --min-width | --width | --top | --header)
      return ;;
    -i | --initial | -t | --target | -c | --check | -r | --range | --threads | --start-range | --end-range)
      return ;;
  esac
  local i
  for ((i = 2; i < COMP_CWORD; i++)); do
    [[ ${COMP_WORDS[i]} == -- ]] && { compopt -o filenames; COMPREPLY=($(compgen -f -- "$cur")); return; }
  done
  # "-1", "-FF": --as-dialog's offsets counted from the end, not options.
  if [[ $cur == --* || $cur == - || ($cur == -* && ! $cur =~ ^-[0-9A-Fa-f]) ]]; then
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
  else
    compopt -o filenames
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _spanscan spanscan
