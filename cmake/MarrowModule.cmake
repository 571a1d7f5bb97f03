# marrow_library(<name> [DEPS <targets...>])
#   Builds every .cpp of the calling folder (not its subfolders) into the static library
#   marrow_<name>. Headers are included as "<folder>/<file>.h" from src/.
function(marrow_library name)
    cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    foreach(ex IN LISTS ARG_EXCLUDE)
        list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${ex})
    endforeach()
    if(sources)
        add_library(marrow_${name} STATIC ${sources})
        target_include_directories(marrow_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(marrow_${name} PUBLIC ${ARG_DEPS})
    else()
        add_library(marrow_${name} INTERFACE)
        target_include_directories(marrow_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
        target_link_libraries(marrow_${name} INTERFACE ${ARG_DEPS})
    endif()
endfunction()

# marrow_tests(<name> [DEPS <targets...>])
#   Builds every .cpp of the calling test folder into test_<name> and registers each
#   GoogleTest case with CTest. Tests run headless: SDL's offscreen video driver gives a real
#   GL context without a display, and OpenAL Soft is pointed at its wave writer.
function(marrow_tests name)
    cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(test_${name} ${sources})
    target_link_libraries(test_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
    target_include_directories(test_${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_compile_definitions(test_${name} PRIVATE
        MARROW_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        MARROW_BINARY_DIR="${PROJECT_BINARY_DIR}")
    gtest_discover_tests(test_${name}
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        DISCOVERY_TIMEOUT 60
        PROPERTIES
            TIMEOUT 300
            ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy;MARROW_SOURCE_DIR=${PROJECT_SOURCE_DIR};MARROW_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
