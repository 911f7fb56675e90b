# The start the command-line tools' scripts share; source it with the build
# folder and the tool's name:  . "$(dirname "$0")/lib/tool.bash" "$1" NAME
# It sets build, here, tool and tmp (removed on exit), fails when the tool is
# not built, and gives check.
set -u
build="$(cd "${1:?usage: $(basename "$0") BUILD_DIR}" && pwd)"
here="$(cd "$(dirname "$0")" && pwd)"
tool="$build/apps/$2/$2"
[ -x "$tool" ] || { echo "FAIL: $tool not built"; exit 1; }
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0
check() { # description, then a command that must succeed
  local what="$1"; shift
  "$@" || { echo "FAIL $what"; fail=1; }
}
