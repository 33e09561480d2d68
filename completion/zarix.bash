# bash completion for zarix: completes the options, and file names after a redirection.
# The field options that hold a '$' are offered in single quotes ('/$' and '-$'), so that the
# shell passes the '$' on instead of taking '$2' for one of its parameters: '/$'2.3 is /$2.3.

_zarix() {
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

  # A word the user began with a quote, or a field option typed without one.
  local typed=${cur#\'}
  typed=${typed%\'}
  local switch=/
  [[ $typed == -* ]] && switch=-
  if [[ -n $typed && $typed != [/-]* ]]; then
    return 0  # zarix takes no file names: nothing to offer
  fi
  if [[ $typed == [/-]\$?* ]]; then
    COMPREPLY=("'$typed'")
    compopt -o nospace 2>/dev/null
    return 0
  fi

  # Options that a number follows are completed without a space after them.
  local -a options=(+ '$' T N D D- R C J L B H O60.25)
  local -a wants_number=(+ '$' T N D D- O60.25)
  local option upper_typed=${typed^^}
  for option in "${options[@]}"; do
    if [[ $switch$option == "$upper_typed"* ]]; then
      if [[ $option == '$' ]]; then
        COMPREPLY+=("'$switch\$'")
      else
        COMPREPLY+=("$switch$option")
      fi
    fi
  done
  if ((${#COMPREPLY[@]} == 1)); then
    for option in "${wants_number[@]}"; do
      case ${COMPREPLY[0]} in
        "$switch$option" | "'$switch\$'") compopt -o nospace 2>/dev/null ;;
      esac
    done
  fi
  return 0
}
complete -F _zarix zarix
