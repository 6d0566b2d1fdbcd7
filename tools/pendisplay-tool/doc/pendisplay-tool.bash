# bash completion for pendisplay-tool: its commands and each command's options, asked of the tool itself.
_pendisplay_tool()
{
	local cur prev words cword
	_init_completion -s || return

	local tool=${words[0]} command="" i
	for ((i = 1; i < cword; i++)); do
		case "${words[i]}" in
		-*) ;;
		*)
			command="${words[i]}"
			break
			;;
		esac
	done

	case "$prev" in
	--record | --out)
		_filedir
		return
		;;
	--output)
		# The outputs xrandr lists as connected, for bridge and calibrate --output.
		COMPREPLY=($(compgen -W "$(xrandr 2>/dev/null | sed -n 's/^\([^ ]*\) connected.*/\1/p')" -- "$cur"))
		return
		;;
	--format)
		COMPREPLY=($(compgen -W "pendisplay hid-recorder" -- "$cur"))
		return
		;;
	esac
	# The command's help lists its options as "  --name VALUE  text".
	local help
	help=$("$tool" $command --help 2>/dev/null)
	if [[ $prev == --* ]] && grep -qE "^  $prev [A-Z]" <<<"$help"; then
		return # a value: a number or a size
	fi
	$split && return

	if [[ -z "$command" && "$cur" != -* ]]; then
		COMPREPLY=($(compgen -W "$(sed -n 's/^  \([a-z][a-z-]*\).*/\1/p' <<<"$help")" -- "$cur"))
	elif [[ "$command" == mode && "$cur" != -* ]]; then
		COMPREPLY=($(compgen -W "pen mouse" -- "$cur"))
	elif [[ "$command" == config && "$cur" != -* && ${words[cword - 1]} == config ]]; then
		COMPREPLY=($(compgen -W "list get set reset" -- "$cur"))
	elif [[ "$command" == config && "$cur" != -* && ${words[cword - 1]} =~ ^(get|set|reset)$ ]]; then
		COMPREPLY=($(compgen -W "output rotation calibration pressure-curve pressure-range tip-threshold proximity-timeout" -- "$cur"))
	elif [[ -z "$command" ]]; then
		COMPREPLY=($(compgen -W "--verbose --help --version" -- "$cur"))
	else
		COMPREPLY=($(compgen -W "$(sed -n 's/^  \(--[a-z-]*\).*/\1/p' <<<"$help")" -- "$cur"))
	fi
} &&
	complete -F _pendisplay_tool pendisplay-tool
