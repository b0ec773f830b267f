# mirel_library(<name> [DEPS <targets>...] [EXCLUDE <files>...])
# One static library per folder, made of every .cpp/.h in it and its subfolders (an interface library while the folder has no
# sources yet). Headers are included with their folder: #include "platform/uRegistry.h".
function(mirel_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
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
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# mirel_test(<folder> LIBS <targets>... [LAUNCHER <command>...])
# One GoogleTest executable per tests/<folder>, made of every .cpp in it, run by CTest twice: in order, and
# shuffled with the seed MIREL_TEST_SHUFFLE_SEED; under LAUNCHER when one is given (dbus-run-session --).
set(MIREL_TEST_SHUFFLE_SEED 1217 CACHE STRING "Seed of the shuffled test runs (1..99999)")
function(mirel_test folder)
    cmake_parse_arguments(ARG "" "" "LIBS;LAUNCHER" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    set(target test_${folder})
    add_executable(${target} ${sources})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} testsupport)
    add_dependencies(${target} runtime_files)
    add_test(NAME ${folder} COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${target}>)
    # Once more in a shuffled order, so that no test depends on the ones before it; the seed is fixed and
    # printed, so a failure can be repeated with --gtest_shuffle --gtest_random_seed=<seed>.
    add_test(NAME ${folder}_shuffled COMMAND ${ARG_LAUNCHER} $<TARGET_FILE:${target}> --gtest_shuffle --gtest_random_seed=${MIREL_TEST_SHUFFLE_SEED})
    set_tests_properties(${folder} ${folder}_shuffled PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 600)
endfunction()
