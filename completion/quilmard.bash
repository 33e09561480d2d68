# bash completion for quilmard: completes the options, and file names after a redirection.

_quilmard() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  case $prev in
    '<' | '>' | '>>' | '>|' | '<>' | [0-9]'>' | [0-9]'>>' | [0-9]'<')
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0
      ;;
  esac
  [[ -z $cur || $cur == [/-]* ]] || return 0  # other arguments are ignored: nothing to offer

  # /X and /x take the cut column right after the letter, without a space.
  local switch=/
  [[ $cur == -* ]] && switch=-
  local option
  for option in H K k R S X x; do
    [[ $switch$option == "$cur"* ]] && COMPREPLY+=("$switch$option")
  done
  if ((${#COMPREPLY[@]} == 1)) && [[ ${COMPREPLY[0]} == [/-][Xx] ]]; then
    compopt -o nospace 2>/dev/null
  fi
  return 0
}
complete -F _quilmard quilmard
