# Compiler launcher, warnings and sanitizers shared by every target of the project.

find_program(QM_CCACHE ccache)
if(QM_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER "${QM_CCACHE}")
endif()

# Debian 12's valgrind reads DWARF 4 but not all of Clang 16's default DWARF 5: the release-type program carries
# debug information valgrind and heaptrack can read.
string(APPEND CMAKE_CXX_FLAGS_RELWITHDEBINFO " -gdwarf-4")

add_library(qm_options INTERFACE)
target_compile_options(qm_options INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(QM_SANITIZE)
    target_compile_options(qm_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
                                                -fno-sanitize-recover=undefined)
    target_link_options(qm_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(qm_options INTERFACE QT_NO_KEYWORDS QT_NO_URL_CAST_FROM_STRING)

# Collects every source of a directory tree, so each area adds files without touching a shared list.
function(qm_glob_sources out dir)
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS
         "${dir}/*.cpp" "${dir}/*.h")
    set(${out} ${_files} PARENT_SCOPE)
endfunction()
