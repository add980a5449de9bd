option(BUILD_TESTING "Build the tests" ON)

if(BUILD_TESTING)
    enable_testing()
    find_package(GTest REQUIRED)
    include(GoogleTest)
    add_custom_target(unit_tests)
endif()

# panel_add_test(<name> [ISOLATED [FORKS]] [MANUAL] SOURCES <file>... [LIBRARIES <target>...] [PROGRAMS <target>...])
#
# One test program; ctest runs each of its cases in a process of its own. ISOLATED cases get their own network, IPC
# and process namespaces, which whatever opens a port or a message queue or starts a program needs; they carry the
# label "system", the others "unit". PROGRAMS are the targets that the cases start or load. A MANUAL program is
# built with the others, but left to a script of its own to run.
#
# FORKS cases run a doorbridge that forks its media children while its other threads are busy. Their label is
# "system-forks", which ctest's patterns for "system" and for "forks" both match. GCC's ThreadSanitizer neither holds
# its allocator's locks across fork nor supports threads in such a child, which then hangs or dies at random: its run
# leaves these cases out, and the other builds run them.
function(panel_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "ISOLATED;FORKS;MANUAL" "" "SOURCES;LIBRARIES;PROGRAMS")

    add_executable(${name} ${arg_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/test-bin)
    if(arg_ISOLATED)
        set(label system)
        set(main test_isolated_main)
    else()
        set(label unit)
        set(main GTest::gmock_main)
        add_dependencies(unit_tests ${name})
    endif()
    if(arg_FORKS)
        set(label system-forks)
    endif()
    target_link_libraries(${name} PRIVATE ${arg_LIBRARIES} test_support ${main})
    if(arg_PROGRAMS)
        add_dependencies(${name} ${arg_PROGRAMS})
    endif()
    if(NOT arg_MANUAL)
        gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
            PROPERTIES LABELS ${label} TIMEOUT 300)
    endif()
endfunction()
