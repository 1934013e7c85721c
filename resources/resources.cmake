# The resources the library carries, made by the project's own code at build time and compiled
# into the library: the three feedback sounds of the calibration display, and the splash
# window's picture and the library's icon. Included by the top-level CMakeLists.txt right after
# the ocutrax_objects target.
add_executable(ocutrax_make_sounds ${CMAKE_CURRENT_LIST_DIR}/make_sounds.cpp)
ocutrax_warnings(ocutrax_make_sounds)
set(OCUTRAX_SOUNDS_SOURCE ${PROJECT_BINARY_DIR}/generated/default_sounds.cpp)
add_custom_command(
    OUTPUT ${OCUTRAX_SOUNDS_SOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
    COMMAND ocutrax_make_sounds ${OCUTRAX_SOUNDS_SOURCE}
    DEPENDS ocutrax_make_sounds
    COMMENT "Making the library's feedback sounds")

add_executable(ocutrax_make_pictures ${CMAKE_CURRENT_LIST_DIR}/make_pictures.cpp)
ocutrax_warnings(ocutrax_make_pictures)
set(OCUTRAX_SPLASH_SOURCE ${PROJECT_BINARY_DIR}/generated/splash_picture.cpp)
set(OCUTRAX_ICON_SOURCE ${PROJECT_BINARY_DIR}/generated/library_icon.cpp)
add_custom_command(
    OUTPUT ${OCUTRAX_SPLASH_SOURCE} ${OCUTRAX_ICON_SOURCE}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/generated
    COMMAND ocutrax_make_pictures ${OCUTRAX_SPLASH_SOURCE} ${OCUTRAX_ICON_SOURCE}
    DEPENDS ocutrax_make_pictures
    COMMENT "Making the library's splash picture and icon")

target_sources(ocutrax_objects PRIVATE ${OCUTRAX_SOUNDS_SOURCE} ${OCUTRAX_SPLASH_SOURCE}
               ${OCUTRAX_ICON_SOURCE})
