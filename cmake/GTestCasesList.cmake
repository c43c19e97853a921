# Lists a GoogleTest program's cases for GTestCases.cmake, at ctest's start:
#   cmake -D EXECUTABLE=<program> -D EMULATOR=<command;...> -D OUTPUT=<file> -D TIMEOUT=<s> -P GTestCasesList.cmake
# OUTPUT gets _cases (Suite.Case, in the program's order) or, when listing failed, _error with the program's
# output.

execute_process(COMMAND ${EMULATOR} "${EXECUTABLE}" --gtest_list_tests
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error_output TIMEOUT ${TIMEOUT})

function(bracket text out)
    set(${out} "[==[${text}]==]" PARENT_SCOPE)
endfunction()

if(NOT result EQUAL 0)
    bracket("exit ${result}\n${output}\n${error_output}" error)
    file(WRITE "${OUTPUT}" "set(_error ${error})\n")
    return()
endif()

# The listing: a suite per line ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), its cases below it
# indented by two spaces ("Case" or "Case/0  # GetParam() = ..."); anything else (gtest_main's greeting)
# is not part of it. A semicolon would split the list; no gtest name holds one.
string(REPLACE "\r" "" output "${output}")
string(REPLACE ";" "," output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suite "")
set(cases "")
foreach(line IN LISTS lines)
    string(REGEX REPLACE " +#.*$" "" line "${line}")
    if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*\\.)$")
        set(suite "${CMAKE_MATCH_1}")
    elseif(suite AND line MATCHES "^  ([A-Za-z_][A-Za-z0-9_/]*)$")
        set(case "${suite}${CMAKE_MATCH_1}")
        string(APPEND cases " ${case}")
    else()
        set(suite "")
    endif()
endforeach()
file(WRITE "${OUTPUT}" "set(_cases${cases})\n")
