# Compiler launcher, warnings and sanitizers shared by every target of the project.

find_program(QM_CCACHE ccache)
if(QM_CCACHE)
    # The precompiled headers below are cached too: ccache takes a source built with one only when told that the
    # header's macros and the time it was written do not change the object.
    set(CMAKE_CXX_COMPILER_LAUNCHER "${CMAKE_COMMAND}" -E env
        "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" "${QM_CCACHE}")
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
# A precompiled header without its build time in it, so an unchanged one rebuilt elsewhere is the same file.
target_compile_options(qm_options INTERFACE "SHELL:-Xclang -fno-pch-timestamp")

# Qt, QCoro and the standard headers nearly every source of a target includes: parsed once per target rather than
# once per source, which is most of a cold build's time.
set(QM_COMMON_HEADERS
    <QString> <QStringList> <QList> <QHash> <QSet> <QObject> <QPointer> <QVariant> <QDateTime> <QUrl>
    <QJsonObject> <QJsonArray> <QJsonDocument> <QJsonValue> <QCoroTask>
    <algorithm> <chrono> <functional> <memory> <optional> <utility> <vector>)

# Collects every source of a directory tree, so each area adds files without touching a shared list.
function(qm_glob_sources out dir)
    file(GLOB_RECURSE _files CONFIGURE_DEPENDS
         "${dir}/*.cpp" "${dir}/*.h")
    set(${out} ${_files} PARENT_SCOPE)
endfunction()
