option(PANEL_WERROR "Treat warnings as errors" OFF)
set(PANEL_SANITIZE "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them")

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)

find_program(CCACHE ccache)
if(CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE})
endif()

add_compile_options(-Wall -Wextra $<$<BOOL:${PANEL_WERROR}>:-Werror>)
# Trace lines name a source by its path below the project's top, never by the folder it was built in. The compiler
# may be handed either form of the path: ccache gives it one relative to the build folder.
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=)
file(RELATIVE_PATH PANEL_SOURCE_FROM_BUILD ${PROJECT_BINARY_DIR} ${PROJECT_SOURCE_DIR}/)
if(PANEL_SOURCE_FROM_BUILD)
    add_compile_options(-fmacro-prefix-map=${PANEL_SOURCE_FROM_BUILD}=)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports overlapping copies inside std::string's own concatenation (its bug 105329).
    add_compile_options(-Wno-restrict)
    # ThreadSanitizer cannot follow the fences in Boost.Asio, which also locks wherever it hands work to a thread.
    if(PANEL_SANITIZE STREQUAL "thread")
        add_compile_options(-Wno-tsan)
    endif()
endif()

# What goes onto a panel: the target "programs" builds it, and cmake --install installs nothing else.
add_custom_target(programs)
function(panel_install_program name)
    add_dependencies(programs ${name})
    install(TARGETS ${name})
endfunction()

if(PANEL_SANITIZE)
    add_compile_options(-fsanitize=${PANEL_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_compile_definitions(_GLIBCXX_ASSERTIONS)
    add_link_options(-fsanitize=${PANEL_SANITIZE})
endif()
