# Set-up shared by run.sh, test.sh and CI. Source it from the project's top folder.

# Prints the names in packages.txt; those under [development] only when called with "development".
listed_packages() {
    local last='/^\[development\]/'
    [ "${1:-}" != development ] || last='$'
    sed -n "1,${last}p" packages.txt | grep -E '^[a-z0-9]'
}

# Installs the listed packages that are missing.
install_packages() {
    install_missing $(listed_packages "$@")
}

# Installs those of the named packages that are missing. Leaves apt alone when there are none.
install_missing() {
    local package missing=() as_root=()
    for package in "$@"; do
        [ "$(dpkg-query -W -f '${db:Status-Status}' "$package" 2>/dev/null)" = installed ] || missing+=("$package")
    done
    [ ${#missing[@]} -gt 0 ] || return 0

    echo "Installing: ${missing[*]}" >&2
    [ "$(id -u)" = 0 ] || as_root=(sudo)
    if ! { "${as_root[@]}" apt-get update -qq &&
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
            apt-get install -y -qq --no-install-recommends "${missing[@]}"; } >&2; then
        echo "Cannot install these Debian 12 packages; please have them installed: ${missing[*]}" >&2
        return 1
    fi
}

# Configures and builds a CMake preset. Further arguments go to the build, such as --target NAME.
build_preset() {
    local preset=$1
    shift
    cmake --preset "$preset" --log-level=WARNING ${CI:+-DPANEL_WERROR=ON} >/dev/null
    cmake --build --preset "$preset" --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" "$@"
}

# Installs what is missing, then configures and builds a preset into its build folder; further arguments go to the
# build. The commands of one checkout take turns at a build folder: two builds of one folder at once have failed
# (ccache: "failed to stat ... .o.d"), and so have configures at once ("configure_file: No such file or directory").
# The lock ends on return, so that no program started afterwards holds it.
install_and_build() {
    local preset=$1 folder=$2
    shift 2
    mkdir -p "$folder"
    {
        take_turn "$(realpath "$folder")"
        install_packages
        build_preset "$preset" "$@"
    } 8>"$folder/build.lock"
}

# Locks descriptor 8, the open build.lock of FOLDER. A command that has to wait says so at once, for a build may take
# minutes. Where the file system has no locks, the build goes ahead without its turn.
take_turn() {
    local folder=$1 taken=75 status=0 reason
    reason=$(flock --nonblock --conflict-exit-code $taken 8 2>&1) || status=$?
    if [ $status = $taken ]; then
        echo "Waiting for the build that another command runs in $folder" >&2
        flock 8
    elif [ $status != 0 ]; then
        echo "Building in $folder without taking turns, for its lock cannot be taken: $reason" >&2
    fi
}

# Runs a built preset's tests in parallel. Further arguments go to ctest.
test_preset() {
    local preset=$1
    shift
    ctest --preset "$preset" --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
}
