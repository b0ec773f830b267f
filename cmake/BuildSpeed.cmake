# How the build is kept fast. Every piece is optional: a machine without ccache, mold or lld builds as before.
#
#   -DMIREL_CCACHE=OFF              compile without ccache (also: -DCMAKE_CXX_COMPILER_LAUNCHER= or any other launcher)
#   -DMIREL_FAST_LINKER=OFF         link with the compiler's default linker
#   -DMIREL_SPLIT_DWARF=OFF         keep the debug information inside the objects and executables
#   -DMIREL_UNITY=OFF               compile every source on its own (the unity batches are the default)
#   -DMIREL_UNITY_BATCH=<n>         sources in one unity batch (16; 0 puts a whole library or test program in one)
#   -DMIREL_TEST_LINE_DEBUG=OFF     full debug information in the test programs' own sources too
#   -DMIREL_PCH=ON                  precompile the standard and Qt headers of each library and test program

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# ccache when it is installed. A launcher given on the command line or in the environment wins, so
# -DCMAKE_CXX_COMPILER_LAUNCHER= (empty) switches it off as well; the path is looked up at every configuration, so
# a removed ccache is no longer called.
option(MIREL_CCACHE "Compile through ccache when it is installed" ON)
if(MIREL_CCACHE AND NOT DEFINED CMAKE_CXX_COMPILER_LAUNCHER AND NOT DEFINED ENV{CMAKE_CXX_COMPILER_LAUNCHER})
    find_program(MIREL_CCACHE_PROGRAM ccache NO_CACHE)
    if(MIREL_CCACHE_PROGRAM)
        set(CMAKE_CXX_COMPILER_LAUNCHER ${MIREL_CCACHE_PROGRAM})
    endif()
endif()
if(CMAKE_CXX_COMPILER_LAUNCHER)
    message(STATUS "Compiler launcher: ${CMAKE_CXX_COMPILER_LAUNCHER}")
endif()

# mold, else lld, else the compiler's default linker. Checked at every configuration, so a linker removed since the
# last one is not asked for.
option(MIREL_FAST_LINKER "Link with mold or lld when one is installed" ON)
if(MIREL_FAST_LINKER)
    foreach(linker mold lld)
        unset(MIREL_HAVE_LINKER_${linker} CACHE)
        check_linker_flag(CXX -fuse-ld=${linker} MIREL_HAVE_LINKER_${linker})
        if(MIREL_HAVE_LINKER_${linker})
            add_link_options(-fuse-ld=${linker})
            message(STATUS "Linker: ${linker}")
            break()
        endif()
    endforeach()
endif()

# The debug information of a debug build stays in .dwo files beside the objects: the debugger reads it there, and
# the links of the programs and test programs no longer copy it.
option(MIREL_SPLIT_DWARF "Keep the debug information in .dwo files beside the objects" ON)
if(MIREL_SPLIT_DWARF)
    check_cxx_compiler_flag(-gsplit-dwarf MIREL_HAVE_SPLIT_DWARF)
    if(MIREL_HAVE_SPLIT_DWARF)
        add_compile_options($<$<CONFIG:Debug,RelWithDebInfo>:-gsplit-dwarf>)
    endif()
endif()

# moc reads only the target's own headers: it need not wait until the libraries the target links are built. (By
# default each target's moc step waits for them, which makes the floors of mirel32's folders compile one after
# the other.)
set(CMAKE_AUTOGEN_ORIGIN_DEPENDS OFF)

# Unity batches: the sources of a library or test program are compiled a few at a time in one translation unit,
# so the standard and Qt headers that every source includes are read once a batch instead of once a source.
# Names that two sources each define for themselves (in an anonymous namespace) must therefore differ within a
# target; a source that cannot share a batch is listed after APART in its folder's call.
option(MIREL_UNITY "Compile the sources of each library and test program in batches" ON)
set(MIREL_UNITY_BATCH 16 CACHE STRING "Sources in one unity batch (0: the whole library or test program in one)")
set(CMAKE_UNITY_BUILD_BATCH_SIZE ${MIREL_UNITY_BATCH})

# The test programs' own sources carry line tables only (-g1): backtraces, breakpoints by line and stepping work,
# their local variables are not described. The libraries and programs they test keep full debug information.
option(MIREL_TEST_LINE_DEBUG "Compile the test programs' own sources with line tables only (-g1)" ON)

# Precompiled standard and Qt headers, one set per library and test program (off by default: see README).
option(MIREL_PCH "Precompile the standard and Qt headers of each library and test program" OFF)
set(MIREL_PCH_HEADERS
    <algorithm> <cmath> <functional> <map> <memory> <vector>
    <QString> <QStringList> <QList> <QHash> <QMap> <QVariant> <QObject> <QPointer> <QFile> <QDir> <QFileInfo>
    <QTimer> <QApplication> <QWidget> <QDialog> <QPainter> <QImage> <QAction> <QLabel> <QPushButton> <QLineEdit>
    <QComboBox> <QCheckBox> <QVBoxLayout> <QHBoxLayout> <QMenu> <QToolBar> <QTreeWidget> <QKeyEvent> <QMouseEvent>)
# The test programs' set adds GoogleTest, the printers of Qt values and the tests' seams (the class override, the
# scripted modal handler) that every test source includes first.
set(MIREL_TEST_PCH_HEADERS ${MIREL_PCH_HEADERS} <gtest/gtest.h> ${CMAKE_SOURCE_DIR}/tests/support/QtPrinters.h
    ${CMAKE_SOURCE_DIR}/tests/support/ComClassOverride.h ${CMAKE_SOURCE_DIR}/tests/support/ScriptedModalHandler.h)

# mirel_speed(<target> [APART <sources>...] [PCH <headers>...]): the unity and precompiled-header settings of a
# target; APART sources are compiled on their own.
function(mirel_speed target)
    cmake_parse_arguments(ARG "" "" "APART;PCH" ${ARGN})
    set_target_properties(${target} PROPERTIES UNITY_BUILD ${MIREL_UNITY})
    if(MIREL_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        # In a batch every source counts as a header of the batch file, so each test fixture in an anonymous
        # namespace would be reported as a type of internal linkage used in a header.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
    if(ARG_APART)
        set_source_files_properties(${ARG_APART} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
    if(MIREL_PCH AND ARG_PCH)
        target_precompile_headers(${target} PRIVATE ${ARG_PCH})
    endif()
endfunction()
