# fish completion for quilmard: completes the options, as the bash completion does, and file
# names after a redirection (fish completes those itself). Other arguments are ignored.

function __quilmard_options
    set -l typed (commandline -ct)
    set -l switch /
    string match -q -- '-*' $typed; and set switch -
    # The letters' case matters here (/k and /K differ): only the options that begin with what
    # was typed, as it was typed.
    for option in H K k R S X x
        string match -q -- "$typed*" $switch$option; and printf '%s\n' $switch$option
    end
end

complete -c quilmard -f -k -a '(__quilmard_options)'
