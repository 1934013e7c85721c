# What the platform layer needs from the system: FreeType and fontconfig for text, libpng for
# pictures, and SDL2 for the sdl display backend when it is installed. Included by the top-level
# CMakeLists.txt right after the ocutrax_objects target.
find_package(PkgConfig REQUIRED)
pkg_check_modules(OCUTRAX_FONTS REQUIRED IMPORTED_TARGET freetype2 fontconfig)
find_package(PNG REQUIRED)
pkg_check_modules(OCUTRAX_SDL2 IMPORTED_TARGET sdl2)

set(OCUTRAX_PLATFORM_LIBS PkgConfig::OCUTRAX_FONTS PNG::PNG)
if(OCUTRAX_SDL2_FOUND)
    file(GLOB OCUTRAX_SDL_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sdl/*.cpp)
    target_sources(ocutrax_objects PRIVATE ${OCUTRAX_SDL_SOURCES})
    target_compile_definitions(ocutrax_objects PUBLIC OCUTRAX_HAVE_SDL)
    list(APPEND OCUTRAX_PLATFORM_LIBS PkgConfig::OCUTRAX_SDL2)
    message(STATUS "Display backends: headless, sdl")
else()
    message(STATUS "Display backends: headless (SDL2 not found)")
endif()
# The object library carries the include paths; whoever links the objects links these too.
target_link_libraries(ocutrax_objects PUBLIC ${OCUTRAX_PLATFORM_LIBS})

# The shared library is made from the objects later on; it links the same libraries privately.
function(ocutrax_platform_link_shared)
    if(TARGET ocutrax)
        target_link_libraries(ocutrax PRIVATE ${OCUTRAX_PLATFORM_LIBS})
    endif()
endfunction()
cmake_language(DEFER CALL ocutrax_platform_link_shared)
