# fish completion for zarix: completes the options, as the bash completion does, and file names
# after a redirection (fish completes those itself). zarix takes no file names. fish inserts a
# field option that holds a '$' with the '$' escaped (/\$), so that it reaches zarix.

function __zarix_options
    # The word typed so far, as fish reads it (without its quotes and escapes).
    set -l word (commandline -ct)
    set -l typed (string unescape -- $word 2>/dev/null)
    or set typed (string trim --chars "'\"" -- $word)
    set -l switch /
    string match -q -- '-*' $typed; and set switch -
    # A field option typed whole is offered as it stands.
    if string match -q -r -- '^[/-]\$.' $typed
        printf '%s\n' $typed
        return
    end
    for option in + '$' T N D D- R C J L B H O60.25
        printf '%s\n' $switch$option
    end
end

complete -c zarix -f -k -a '(__zarix_options)'
