# add_plug_in(<Program> <prefix>): the one shape of both plug-ins' builds, from the folder that calls it.
#   <prefix>_portable  the portable logic (*.cpp), tested natively
#   <prefix>_win       the window code (win/*.cpp but WinMain.cpp), a library of its own so that the Windows
#                      tests can drive the same window in-process on the fake host
#   <Program>          the program: its entry point and resources (win/*.rc, rebuilt when the icon or the
#                      manifest beside it changes)
include_guard(GLOBAL)

function(add_plug_in program prefix)
    set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
    file(GLOB portable_sources CONFIGURE_DEPENDS "${dir}/*.cpp")
    add_library(${prefix}_portable STATIC ${portable_sources})
    target_include_directories(${prefix}_portable PUBLIC "${dir}")
    target_link_libraries(${prefix}_portable PUBLIC common_portable)

    if(WIN32)
        file(GLOB win_sources CONFIGURE_DEPENDS "${dir}/win/*.cpp")
        list(FILTER win_sources EXCLUDE REGEX "/WinMain\\.cpp$")
        add_library(${prefix}_win STATIC ${win_sources})
        target_include_directories(${prefix}_win PUBLIC "${dir}/win")
        target_link_libraries(${prefix}_win PUBLIC ${prefix}_portable common_win)

        file(GLOB resources CONFIGURE_DEPENDS "${dir}/win/*.rc")
        file(GLOB resource_inputs CONFIGURE_DEPENDS "${dir}/win/*.ico" "${dir}/win/*.manifest")
        add_executable(${program} WIN32 "${dir}/win/WinMain.cpp" ${resources})
        target_link_options(${program} PRIVATE -municode)
        target_link_libraries(${program} PRIVATE ${prefix}_win)
        set_property(SOURCE ${resources} APPEND PROPERTY OBJECT_DEPENDS ${resource_inputs})
    endif()
endfunction()
