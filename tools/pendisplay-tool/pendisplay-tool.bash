# bash completion for pendisplay-tool: commands, each command's options, files and format names.
_pendisplay_tool()
{
	local cur prev words cword
	_init_completion -s || return

	local commands="status doctor watch log draw mode probe bridge"
	local global="--verbose --help"
	local command="" i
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
	--format)
		COMPREPLY=($(compgen -W "pendisplay hid-recorder" -- "$cur"))
		return
		;;
	--seconds | --count | --idle-ms | --pressure-max | --tip-threshold | --proximity-timeout | --screen | --once)
		return
		;;
	esac
	$split && return

	local options
	case "$command" in
	"") options="--version" ;;
	status | doctor) options="--json" ;;
	watch) options="--seconds --count --json --wait --record --format" ;;
	log) options="--seconds --count --wait" ;;
	draw) options="--out --seconds --idle-ms --wait" ;;
	mode) options="" ;;
	probe) options="--yes" ;;
	bridge) options="--pressure-max --tip-threshold --proximity-timeout --no-touch --screen --once" ;;
	esac

	if [[ -z "$command" && "$cur" != -* ]]; then
		COMPREPLY=($(compgen -W "$commands" -- "$cur"))
	elif [[ "$command" == mode && "$cur" != -* ]]; then
		COMPREPLY=($(compgen -W "0 1" -- "$cur"))
	else
		COMPREPLY=($(compgen -W "$options $global" -- "$cur"))
	fi
	[[ ${COMPREPLY-} == *= ]] && compopt -o nospace
} &&
	complete -F _pendisplay_tool pendisplay-tool
