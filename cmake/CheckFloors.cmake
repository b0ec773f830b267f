# cmake -DSOURCE_DIR=<repository> -P cmake/CheckFloors.cmake
#
# mirel32's folders stand on floors (README, "Where the code is"): a folder includes headers of its own floor and of
# the floors below it, never of one above. This walks every #include "<folder>/..." of the listed folders and fails
# on an upward one. The includes that still run upward while the folders are being cut apart are listed, one
# "<including file> <included header>" a line, in cmake/FloorsPending.txt; a listed include that no longer exists
# fails too, so the list only shrinks.
#
# The test programs stand on the same floors: only tests/app, tests/e2e and tests/fuzz link the whole program
# (mirel32_all) or app; every other test folder links its library and the ones below it, and none of its sources
# includes a header of app/ or of tests/app.

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "CheckFloors: SOURCE_DIR is not set")
endif()

# Bottom to top.
set(FLOORS colour transfers projectdef project legend mapwindows datatree layerdialogs automation app)

set(floor 0)
foreach(folder IN LISTS FLOORS)
    set(floor_of_${folder} ${floor})
    math(EXPR floor "${floor} + 1")
endforeach()

set(pending)
if(EXISTS ${SOURCE_DIR}/cmake/FloorsPending.txt)
    file(STRINGS ${SOURCE_DIR}/cmake/FloorsPending.txt lines)
    foreach(line IN LISTS lines)
        string(STRIP "${line}" line)
        if(line STREQUAL "" OR line MATCHES "^#")
            continue()
        endif()
        string(REGEX REPLACE "[ \t]+" " " line "${line}")
        list(APPEND pending "${line}")
    endforeach()
endif()

set(upward)
set(seen)
foreach(folder IN LISTS FLOORS)
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
    list(SORT files)
    foreach(file IN LISTS files)
        file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"[A-Za-z0-9_]+/")
        foreach(include IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${include}")
            string(REGEX REPLACE "/.*" "" target "${header}")
            if(NOT DEFINED floor_of_${target})
                continue()
            endif()
            if(floor_of_${target} GREATER floor_of_${folder})
                set(entry "${file} ${header}")
                list(FIND pending "${entry}" index)
                if(index LESS 0)
                    list(APPEND upward "${entry}")
                else()
                    list(APPEND seen "${entry}")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

set(stale ${pending})
if(seen)
    list(REMOVE_ITEM stale ${seen})
endif()

set(whole)
file(GLOB test_folders LIST_DIRECTORIES true RELATIVE ${SOURCE_DIR}/tests ${SOURCE_DIR}/tests/*)
list(SORT test_folders)
foreach(folder IN LISTS test_folders)
    if(folder MATCHES "^(app|e2e|fuzz)$" OR NOT IS_DIRECTORY ${SOURCE_DIR}/tests/${folder})
        continue()
    endif()
    if(EXISTS ${SOURCE_DIR}/tests/${folder}/CMakeLists.txt)
        file(READ ${SOURCE_DIR}/tests/${folder}/CMakeLists.txt text)
        # The commands without their comments.
        string(REGEX REPLACE "#[^\n]*" "" text "${text}")
        if(text MATCHES "[ \t\n(]+(mirel32_all|app)[ \t\n)]")
            list(APPEND whole "tests/${folder}/CMakeLists.txt links ${CMAKE_MATCH_1}")
        endif()
    endif()
    file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/tests/${folder}/*.h ${SOURCE_DIR}/tests/${folder}/*.cpp)
    list(SORT files)
    foreach(file IN LISTS files)
        file(STRINGS ${SOURCE_DIR}/${file} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(\\.\\./)?app/")
        foreach(include IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${include}")
            list(APPEND whole "${file} includes ${header}")
        endforeach()
    endforeach()
endforeach()

list(LENGTH pending pending_count)
list(LENGTH upward upward_count)
list(LENGTH stale stale_count)
list(LENGTH whole whole_count)
if(upward_count GREATER 0 OR stale_count GREATER 0 OR whole_count GREATER 0)
    set(text "")
    foreach(entry IN LISTS upward)
        string(REPLACE " " " includes " entry "${entry}")
        string(APPEND text "\n  upward: ${entry}")
    endforeach()
    foreach(entry IN LISTS stale)
        string(APPEND text "\n  listed in cmake/FloorsPending.txt but no longer included: ${entry}")
    endforeach()
    foreach(entry IN LISTS whole)
        string(APPEND text "\n  test below the application: ${entry}")
    endforeach()
    message(FATAL_ERROR "Floors (bottom to top: ${FLOORS}): ${upward_count} upward include(s), "
                        "${stale_count} stale pending entr(ies), ${whole_count} test(s) below the application "
                        "reaching it${text}")
endif()
message(STATUS "Floors: no new upward include; ${pending_count} pending in cmake/FloorsPending.txt; no test folder "
               "below the application links or includes it")
