# The resources the library carries, made by the project's own code at build time and compiled
# into the library: the three feedback sounds of the calibration display. Included by the
# top-level CMakeLists.txt right after the ocutrax_objects target.
add_executable(ocutrax_make_sounds ${CMAKE_CURRENT_LIST_DIR}/make_sounds.cpp)
ocutrax_warnings(ocutrax_make_sounds)
set(OCUTRAX_SOUNDS_SOURCE ${PROJECT_BINARY_DIR}/generated/default_sounds.cpp)
add_custom_command(
    OUTPUT ${OCUTRAX_SOUNDS_SOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
    COMMAND ocutrax_make_sounds ${OCUTRAX_SOUNDS_SOURCE}
    DEPENDS ocutrax_make_sounds
    COMMENT "Making the library's feedback sounds")
target_sources(ocutrax_objects PRIVATE ${OCUTRAX_SOUNDS_SOURCE})
