# Sourced by the install tests: the build's install manifest, which every install rewrites, kept in the work folder and put back at exit, the folder removed.
#
#   . "$here/kept_manifest.sh"; keep_manifest "$build" "$work"
keep_manifest() {
	manifest=$1/install_manifest.txt
	kept_in=$2
	[ -e "$manifest" ] && cp -p "$manifest" "$kept_in/saved_manifest"
	trap restore_manifest EXIT
}

restore_manifest() {
	if [ -e "$kept_in/saved_manifest" ]; then
		cp -p "$kept_in/saved_manifest" "$manifest"
	else
		rm -f "$manifest"
	fi
	rm -rf "$kept_in"
}
