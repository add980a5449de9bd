# Set-up shared by run.sh, test.sh and CI. Source it from the project's top folder.

# Prints the lines of packages.txt; those under [development] only when called with "development". A line names a
# package, or alternatives such as "a | b", of which any one is enough.
listed_packages() {
    local last='/^\[development\]/'
    [ "${1:-}" != development ] || last='$'
    sed -n "1,${last}p" packages.txt | grep -E '^[a-z0-9]'
}

# Installs what the listed packages lack.
install_packages() {
    local requirements
    mapfile -t requirements < <(listed_packages "$@")
    install_missing "${requirements[@]}"
}

# Installs what the named requirements lack, each a package or alternatives "a | b". A requirement is met as apt counts
# it: by one of its packages, installed for this machine's architecture or for all, or by such a package that provides
# it. apt never removes a package: where it would have to, this stops before apt changes anything and says what stands
# in the way.
install_missing() {
    local missing=() chosen=() simulation= apt_said= as_root=() rootless=
    mapfile -t missing < <(unmet "$@")
    [ ${#missing[@]} -gt 0 ] || return 0
    if [ "$(id -u)" != 0 ]; then
        if command -v sudo >/dev/null; then as_root=(sudo); else rootless=yes; fi
    fi

    # The lists at hand may be too old to know each package, but what they know to stand in the way stops this at once.
    if choose_packages "${missing[@]}" && removes "$simulation"; then
        tell_what_stands_in_the_way
        return 1
    fi
    if [ -n "$rootless" ]; then
        [ -z "$apt_said" ] || echo "$apt_said" >&2
        cat >&2 <<END
Cannot install these Debian 12 packages; please have them installed: $(listing "${missing[@]}")
This machine has no sudo: to install them, run this as root, and then this command again:
    apt-get update && apt-get install --no-install-recommends ${chosen[*]}
END
        return 1
    fi
    echo "Installing: $(listing "${missing[@]}")" >&2
    apt_said=
    if ! "${as_root[@]}" apt-get update -qq >&2 || ! choose_packages "${missing[@]}"; then
        [ -z "$apt_said" ] || echo "$apt_said" >&2
        echo "Cannot install these Debian 12 packages; please have them installed: $(listing "${missing[@]}")" >&2
        return 1
    fi
    if removes "$simulation"; then
        tell_what_stands_in_the_way
        return 1
    fi
    # --no-remove holds also where the lists would change between the choice and the install.
    if ! "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends --no-remove "${chosen[@]}" >&2; then
        echo "Cannot install these Debian 12 packages; please have them installed: ${chosen[*]}" >&2
        return 1
    fi
}

# Prints those of the requirements that no installed package meets, a line each. dpkg lists a package once for each
# architecture that it is installed for; one whose triggers wait is installed as well.
unmet() {
    local native
    native=$(dpkg --print-architecture)
    awk -F '\t' -v native="$native" '
        FILENAME == ARGV[1] {
            if ($1 ~ /^(installed|triggers-pending|triggers-awaited)$/ && ($3 == native || $3 == "all")) {
                has[$2]
                count = split($4, provided, ",")
                for (i = 1; i <= count; ++i) {
                    sub(/\(.*/, "", provided[i])
                    gsub(/[ \t]/, "", provided[i])
                    if (provided[i] != "")
                        has[provided[i]]
                }
            }
            next
        }
        NF > 0 {
            count = split($0, packages, "|")
            for (i = 1; i <= count; ++i) {
                gsub(/[ \t]/, "", packages[i])
                if (packages[i] in has)
                    next
            }
            print
        }' <(dpkg-query -W -f '${db:Status-Status}\t${Package}\t${Architecture}\t${Provides}\n' 2>/dev/null) \
        <(printf '%s\n' "$@")
}

# Prints the packages of a requirement, separated by spaces.
alternatives() {
    echo "${1//|/ }"
}

# Prints the first package of each requirement, a line each.
first_alternatives() {
    local requirement first
    for requirement in "$@"; do
        read -r first _ <<<"$(alternatives "$requirement")"
        echo "$first"
    done
}

# Prints the requirements separated by commas.
listing() {
    local IFS=,
    echo "$*" | sed 's/,/, /g'
}

# Chooses the packages that install_missing installs for the requirements, into its `chosen`, and leaves apt's
# simulation of that install in its `simulation`: the first package of each, unless apt cannot install them or would
# remove a package for them; then, of each requirement, the first that apt installs without removing one. It only
# simulates, so it needs no root. It fails where apt cannot install the choice, with apt's reason in `apt_said`.
choose_packages() {
    local requirement
    mapfile -t chosen < <(first_alternatives "$@")
    if simulate_install "${chosen[@]}" && ! removes "$simulation"; then
        return 0
    fi
    chosen=()
    for requirement in "$@"; do
        chosen+=("$(removing_nothing "$requirement")")
    done
    apt_said=
    simulate_install "${chosen[@]}"
}

# Prints the first package of the requirement that apt installs without removing one, or else the first that it can
# install at all, or else its first.
removing_nothing() {
    local packages candidate installable= simulation apt_said
    read -ra packages <<<"$(alternatives "$1")"
    if [ ${#packages[@]} -gt 1 ]; then
        for candidate in "${packages[@]}"; do
            simulate_install "$candidate" || continue
            if ! removes "$simulation"; then
                echo "$candidate"
                return
            fi
            installable=${installable:-$candidate}
        done
    fi
    echo "${installable:-${packages[0]}}"
}

# Sets `simulation` to the lines "Inst PACKAGE ..." and "Remv PACKAGE ..." of apt's simulation of installing the
# packages as the install would, or fails with its reasons in `apt_said`: the relations that it cannot meet, the held
# packages that it would change, and its errors. apt speaks English here, which is what is read of it.
simulate_install() {
    local said
    if ! said=$(LC_ALL=C apt-get -s -q -y install --no-install-recommends "$@" 2>&1); then
        apt_said=$(awk '/^[^ ]/ { list = 0 }
            /^The following (packages have unmet dependencies|held packages will be changed):/ { list = 1 }
            list || /^E:/' <<<"$said")
        return 1
    fi
    simulation=$(grep -E '^(Inst|Remv) ' <<<"$said" || true)
}

removes() {
    grep -q '^Remv ' <<<"$1"
}

# Says which package that apt would remove for install_missing's `simulation` of its `chosen` stands in the way, and
# how to accept that.
tell_what_stands_in_the_way() {
    local removed installed versions in_the_way
    removed=$(awk '$1 == "Remv" { print $2 }' <<<"$simulation")
    installed=$(awk '$1 == "Inst" { print $2 }' <<<"$simulation")
    # Of those to remove, the version installed; of the others, the new one.
    versions=$(awk '$1 == "Remv" { gsub(/[][]/, "", $3); print $2, $3 }
        $1 == "Inst" { for (i = 3; i <= NF; ++i) if ($i ~ /^\(/) { print $2, substr($i, 2); break } }' <<<"$simulation")
    # A relation counts where it lies with the package to be removed, whose fields dpkg knows, or with the new one.
    in_the_way=$(standing_in_the_way < <({
        dpkg-query -s $removed 2>/dev/null
        [ -z "$installed" ] || apt-cache show --no-all-versions $installed 2>/dev/null
    } | refusals | awk -v removed=" $(echo $removed) " -v installed=" $(echo $installed) " '
        function listed(list, name) { return index(list, " " name " ") > 0 }
        # A copy for another architecture stands in the way of one for this, unless both may be installed.
        BEGIN {
            count = split(removed, gone, " ")
            for (i = 1; i <= count; ++i)
                if (split(gone[i], name, ":") == 2 && listed(installed, name[1]))
                    print gone[i], name[1]
        }
        FNR == NR { version[$1] = $2; next }
        listed(removed, $1) && listed(installed, $2) { print $1, $2, version[$2], $3, $4 }
        listed(installed, $1) && listed(removed, $2) { print $2, $1, version[$2], $3, $4 }' <(echo "$versions") -))
    cat >&2 <<END
Installing ${chosen[*]} would remove packages that this machine has, so nothing has been installed.
${in_the_way:-What stands in the way is among what apt would remove.}
apt would remove: $(echo $removed)
To accept that, run this${rootless:+ as root}, and then this command again:
    ${as_root[*]:+sudo }apt-get install --no-install-recommends ${chosen[*]}
END
}

# Reads lines "A B VERSION_OF_B OPERATOR VERSION" of relations by which A refuses B, and says once "A stands in the way
# of B." for each that holds.
standing_in_the_way() {
    local way other target_version operator version
    while read -r way other target_version operator version; do
        [ -z "$operator" ] || dpkg --compare-versions "$target_version" "$operator" "$version" || continue
        echo "$way stands in the way of $other."
    done | awk '!said[$0]++'
}

# Reads packages' control fields, and prints "A B" where package A conflicts with or breaks B, followed by the
# relation's operator and version where it has them, as in "A B << 1.2".
refusals() {
    awk '/^Package:/ { package = $2 }
        /^(Conflicts|Breaks):/ {
            sub(/^[^:]*:/, "")
            count = split($0, relations, /[,|]/)
            for (i = 1; i <= count; ++i) {
                relation = relations[i]
                limit = ""
                if (match(relation, /\(.*\)/)) {
                    limit = substr(relation, RSTART + 1, RLENGTH - 2)
                    relation = substr(relation, 1, RSTART - 1)
                }
                sub(/:.*/, "", relation)
                gsub(/[ \t]/, "", relation)
                print package, relation, limit
            }
        }'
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
