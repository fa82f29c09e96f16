# Shared by the project's scripts: install missing packages, configure and build a tree.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Installs every package of scripts/debian-packages.txt that is not installed yet.
install_missing_packages() {
    local wanted missing=()
    wanted=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$ROOT/scripts/debian-packages.txt")
    for package in $wanted; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    # Another install (an unattended upgrade, a second checkout's script) may hold the package
    # manager's locks: wait for them, up to ten minutes, rather than fail at once. apt-get install
    # waits for the dpkg lock itself; apt-get update does not wait for the lock of the package
    # lists, so it is tried again while that lock is what stops it.
    local wait_for_lock=(-o DPkg::Lock::Timeout=600)
    local deadline=$((SECONDS + 600)) output
    until output=$($sudo apt-get "${wait_for_lock[@]}" update -qq 2>&1); do
        if [ $SECONDS -lt $deadline ] && grep -q 'Could not get lock' <<<"$output"; then
            echo "Waiting for the package lists' lock..."
            sleep 5
            continue
        fi
        printf '%s\n' "$output" >&2
        return 1
    done
    [ -z "$output" ] || printf '%s\n' "$output"
    DEBIAN_FRONTEND=noninteractive $sudo apt-get "${wait_for_lock[@]}" install -y -qq --no-install-recommends "${missing[@]}"
}

# Configures (once) and builds the tree of a CMake preset: test, release or fuzz.
build_tree() {
    local preset="$1"; shift
    cd "$ROOT"
    if [ ! -f "build/$preset/build.ninja" ]; then
        cmake --preset "$preset"
    fi
    cmake --build "build/$preset" "$@"
}
