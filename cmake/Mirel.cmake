# mirel_library(<name> [DEPS <targets>...] [EXCLUDE <files>...] [APART <files>...])
# One static library per folder, made of every .cpp/.h in it and its subfolders (an interface library while the folder has no
# sources yet). Headers are included with their folder: #include "platform/uRegistry.h". APART: sources compiled on
# their own, outside the unity batches (cmake/BuildSpeed.cmake).
function(mirel_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;APART" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    if(sources)
        add_library(${name} STATIC ${sources} ${headers} ${resources})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS})
        mirel_speed(${name} APART ${ARG_APART} PCH ${MIREL_PCH_HEADERS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# mirel_test(<folder> LIBS <targets>... [PARTS <n>] [APART <files>...] [LAUNCHER <command>...])
# One GoogleTest executable per tests/<folder>, made of every .cpp in it, run by CTest twice: in order, and
# shuffled with the seed MIREL_TEST_SHUFFLE_SEED; under LAUNCHER when one is given (dbus-run-session --).
# PARTS: a long test program is run as <n> CTest tests (<folder>_part<i>, each in order and shuffled), so that
# `ctest -j` spreads it over the cores. Its test suites are dealt out to the parts by their number of tests; the
# last part runs every test that no other part names, so no test is left out, whatever the sources hold.
set(MIREL_TEST_SHUFFLE_SEED 1217 CACHE STRING "Seed of the shuffled test runs (1..99999)")
function(mirel_test folder)
    cmake_parse_arguments(ARG "" "PARTS" "LIBS;APART;LAUNCHER" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(target test_${folder})
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} testsupport)
    add_dependencies(${target} runtime_files)
    mirel_speed(${target} APART ${ARG_APART} PCH ${MIREL_TEST_PCH_HEADERS})
    if(MIREL_TEST_LINE_DEBUG)
        target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
    endif()

    if(NOT ARG_PARTS OR ARG_PARTS LESS 2)
        mirel_add_test_runs(${folder} ${target})
        return()
    endif()

    # The suites of TEST and TEST_F, with their number of tests.
    set(suites)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} lines REGEX "^[ \t]*TEST(_F)?[ \t]*\\([ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*,")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*TEST(_F)?[ \t]*\\([ \t]*([A-Za-z_][A-Za-z0-9_]*).*" "\\2" suite "${line}")
            if(DEFINED count_${suite})
                math(EXPR count_${suite} "${count_${suite}} + 1")
            else()
                set(count_${suite} 1)
                list(APPEND suites ${suite})
            endif()
        endforeach()
    endforeach()

    # Largest suites first, each to the part with the fewest tests so far.
    set(keyed)
    foreach(suite IN LISTS suites)
        math(EXPR key "100000 + ${count_${suite}}")
        list(APPEND keyed "${key}:${suite}")
    endforeach()
    list(SORT keyed COMPARE NATURAL ORDER DESCENDING)
    foreach(part RANGE 1 ${ARG_PARTS})
        set(load_${part} 0)
        set(filter_${part})
    endforeach()
    foreach(entry IN LISTS keyed)
        string(REGEX REPLACE "^[0-9]+:" "" suite "${entry}")
        set(best 1)
        foreach(part RANGE 2 ${ARG_PARTS})
            if(load_${part} LESS load_${best})
                set(best ${part})
            endif()
        endforeach()
        math(EXPR load_${best} "${load_${best}} + ${count_${suite}}")
        list(APPEND filter_${best} "${suite}.*")
    endforeach()

    set(others)
    math(EXPR named "${ARG_PARTS} - 1")
    foreach(part RANGE 1 ${named})
        if(filter_${part})
            list(JOIN filter_${part} ":" filter)
            mirel_add_test_runs(${folder}_part${part} ${target} --gtest_filter=${filter})
            list(APPEND others ${filter_${part}})
        endif()
    endforeach()
    list(JOIN others ":" filter)
    mirel_add_test_runs(${folder}_part${ARG_PARTS} ${target} --gtest_filter=-${filter})
endfunction()

# The CTest tests that run longest, with their seconds in a `ctest -j 8` of every test (name=seconds; both runs of a
# test take its COST).
# `ctest -j` starts the tests of the highest COST first, so that the long ones do not begin last and leave the other
# cores waiting for them; without a COST CTest orders by the times of its last run, which a clean build has not got.
set(MIREL_TEST_COSTS
    e2e_part1=24 outside=18 app_part6=18 automation=18 app_part1=15 app_part7=15 app_part3=14 e2e_part4=14
    app_part5=14 platform=14 app_part4=14 app_part10=13 app_part2=13 app_part9=13 foundation=10 app_part8=10
    outsidedraw=10 mapwindows=9 e2e_part3=8 e2e_part2=7 datatree_part2=7 datatree_part1=7 e2e_part5=6)

# mirel_add_test_runs(<name> <target> [<arguments>...]): the in-order and the shuffled run of a test program,
# under the launcher of the calling mirel_test (ARG_LAUNCHER) when it has one, with its COST from MIREL_TEST_COSTS.
function(mirel_add_test_runs name target)
    add_test(NAME ${name} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${target}> ${ARGN})
    # Once more in a shuffled order, so that no test depends on the ones before it; the seed is fixed and
    # printed, so a failure can be repeated with --gtest_shuffle --gtest_random_seed=<seed>.
    add_test(NAME ${name}_shuffled COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${target}> ${ARGN} --gtest_shuffle --gtest_random_seed=${MIREL_TEST_SHUFFLE_SEED})
    set_tests_properties(${name} ${name}_shuffled PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
    foreach(entry IN LISTS MIREL_TEST_COSTS)
        if(entry MATCHES "^${name}=([0-9]+)$")
            set_tests_properties(${name} ${name}_shuffled PROPERTIES COST ${CMAKE_MATCH_1})
        endif()
    endforeach()
endfunction()
