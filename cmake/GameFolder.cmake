# marrow_game_folder(<target> SOURCE <folder> DEST <folder> [CONTENT <generated files...>])
#   Assembles a runnable game folder in the build tree: marrow.cfg and everything under
#   marrow/ of SOURCE are copied to DEST (again whenever a source file changes), beside the
#   content the build generates for the game (CONTENT, outputs of custom commands in DEST).
#   The source tree is never written; a generated file left in SOURCE by an older build is
#   not copied over its freshly generated twin.
function(marrow_game_folder target)
    cmake_parse_arguments(ARG "" "SOURCE;DEST" "CONTENT" ${ARGN})
    # The content tools write into marrow/ and do not make folders.
    file(MAKE_DIRECTORY ${ARG_DEST}/marrow)
    file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${ARG_SOURCE}
         ${ARG_SOURCE}/marrow.cfg ${ARG_SOURCE}/marrow/*)
    set(outputs)
    foreach(file IN LISTS files)
        set(out ${ARG_DEST}/${file})
        if(out IN_LIST ARG_CONTENT)
            continue()
        endif()
        add_custom_command(OUTPUT ${out}
            COMMAND ${CMAKE_COMMAND} -E copy ${ARG_SOURCE}/${file} ${out}
            DEPENDS ${ARG_SOURCE}/${file}
            COMMENT "Copying ${file} into ${ARG_DEST}"
            VERBATIM)
        list(APPEND outputs ${out})
    endforeach()
    add_custom_target(${target} ALL DEPENDS ${outputs} ${ARG_CONTENT})
endfunction()
