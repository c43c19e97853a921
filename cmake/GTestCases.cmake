# Each GoogleTest case is a ctest test of its own, named <program>.<Suite>.<Case>, so a failure names its case
# and each case has its own timeout. The cases are listed when ctest starts (never during the build, which
# would start Wine), and listed again only when the program or this registration changed. Each case runs in a
# process of its own; under the windows preset that is one Wine process per case, which costs well under a
# second while the prefix's wineserver stays up between cases.
#
#   add_gtest(<name> <sources>...)        a test program of its own whose cases run through the emulator
#   gtest_cases(<target> [NAME <name>] [LAUNCHER <command>...])
#                                         the cases of an existing program; NAME names them (default: the
#                                         target), LAUNCHER replaces the emulator that runs the program
#   set_gtest_cases_properties(<name> PROPERTIES <key> <value>...)
#                                         test properties for every case of <name>, like set_tests_properties
#                                         (a value may be a list, e.g. several ENVIRONMENT entries)
#
# Every case gets the label <name>, so "ctest -R <name>" and "ctest -L <name>" both select one program.

include_guard(GLOBAL)

# The slowest case (an end-to-end mirror or package install) takes about 20 s; a hang shows within this.
set(GTEST_CASE_TIMEOUT 180 CACHE STRING "Seconds each GoogleTest case may run")
# Listing may have to create the Wine prefix first.
set(GTEST_LIST_TIMEOUT 600 CACHE STRING "Seconds listing a GoogleTest program's cases may take")

set(_gtest_cases_script "${CMAKE_CURRENT_LIST_DIR}/GTestCasesList.cmake")

function(add_gtest name)
    add_executable(${name} ${ARGN})
    if(TARGET gtest)
        target_link_libraries(${name} PRIVATE gtest gmock gtest_main)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
    gtest_cases(${name})
endfunction()

function(gtest_cases target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "NAME" "LAUNCHER")
    if(NOT arg_NAME)
        set(arg_NAME ${target})
    endif()
    get_property(emulator TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR)
    if(NOT DEFINED arg_LAUNCHER)
        set(arg_LAUNCHER ${emulator})
    endif()
    set_property(GLOBAL APPEND PROPERTY GTEST_CASES_NAMES ${arg_NAME})
    set_property(GLOBAL PROPERTY GTEST_CASES_PROPERTIES_${arg_NAME}
                 " TIMEOUT ${GTEST_CASE_TIMEOUT} LABELS [==[${arg_NAME}]==]")
    # Written once the directory is done, so properties set after this call still reach every case.
    set_property(GLOBAL PROPERTY GTEST_CASES_EMULATOR_${arg_NAME} ${emulator})
    set_property(GLOBAL PROPERTY GTEST_CASES_LAUNCHER_${arg_NAME} ${arg_LAUNCHER})
    # A deferred call reads variables when it runs: the names go in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _gtest_cases_write [==[${target}]==] [==[${arg_NAME}]==])")
endfunction()

function(set_gtest_cases_properties name)
    get_property(names GLOBAL PROPERTY GTEST_CASES_NAMES)
    if(NOT name IN_LIST names OR ARGC LESS 4 OR NOT ARGV1 STREQUAL "PROPERTIES")
        message(FATAL_ERROR "usage: set_gtest_cases_properties(<name of gtest_cases> PROPERTIES <key> <value>...)")
    endif()
    # ARGV<n>, unlike ARGN, keeps a value's semicolons: a list value stays one argument.
    math(EXPR last "${ARGC} - 1")
    set(code "")
    foreach(i RANGE 2 ${last})
        string(APPEND code " [==[${ARGV${i}}]==]")
    endforeach()
    set_property(GLOBAL APPEND_STRING PROPERTY GTEST_CASES_PROPERTIES_${name} "${code}")
endfunction()

function(_gtest_cases_write target name)
    get_property(emulator GLOBAL PROPERTY GTEST_CASES_EMULATOR_${name})
    get_property(launcher GLOBAL PROPERTY GTEST_CASES_LAUNCHER_${name})
    get_property(properties GLOBAL PROPERTY GTEST_CASES_PROPERTIES_${name})
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}")
    set(args "")
    foreach(arg IN LISTS launcher)
        string(APPEND args " [==[${arg}]==]")
    endforeach()
    file(GENERATE OUTPUT "${base}_cases_include.cmake" CONTENT "\
set(_exe [==[$<TARGET_FILE:${target}>]==])
set(_list [==[${base}_cases.cmake]==])
if(NOT EXISTS \"\${_exe}\")
    add_test([==[${name}_NOT_BUILT]==] [==[${name}_NOT_BUILT]==])
else()
    if(NOT EXISTS \"\${_list}\" OR NOT \"\${_list}\" IS_NEWER_THAN \"\${_exe}\"
       OR NOT \"\${_list}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")
        file(REMOVE \"\${_list}\")
        execute_process(COMMAND [==[${CMAKE_COMMAND}]==] -D \"EXECUTABLE=\${_exe}\"
                        -D [==[EMULATOR=${emulator}]==] -D \"OUTPUT=\${_list}\"
                        -D [==[TIMEOUT=${GTEST_LIST_TIMEOUT}]==] -P [==[${_gtest_cases_script}]==])
    endif()
    set(_cases \"\")
    set(_error \"\")
    include(\"\${_list}\" OPTIONAL)
    if(_error OR NOT _cases)
        # Listed again at the next start rather than kept.
        file(REMOVE \"\${_list}\")
        file(WRITE [==[${base}_cases_error.txt]==] \"Could not list the cases of \${_exe}:\\n\${_error}\\n\")
        add_test([==[${name}_NOT_LISTED]==] [==[${CMAKE_COMMAND}]==] -E cat [==[${base}_cases_error.txt]==])
        set_tests_properties([==[${name}_NOT_LISTED]==] PROPERTIES WILL_FAIL TRUE)
    endif()
    foreach(_case IN LISTS _cases)
        add_test(\"${name}.\${_case}\"${args} \"\${_exe}\" \"--gtest_filter=\${_case}\")
        set_tests_properties(\"${name}.\${_case}\" PROPERTIES
                             WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]${properties})
        if(_case MATCHES \"(^|[./])DISABLED_\")
            set_tests_properties(\"${name}.\${_case}\" PROPERTIES DISABLED TRUE)
        endif()
    endforeach()
endif()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_cases_include.cmake")
endfunction()
