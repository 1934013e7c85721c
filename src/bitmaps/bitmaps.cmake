# What the bitmaps need from the system: FreeImage, which writes the image files. Debian's
# package has no pkg-config file, so its header and library are looked up directly. Included by
# the top-level CMakeLists.txt right after the ocutrax_objects target.
find_path(OCUTRAX_FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(OCUTRAX_FREEIMAGE_LIBRARY freeimage REQUIRED)
add_library(ocutrax_freeimage UNKNOWN IMPORTED)
set_target_properties(ocutrax_freeimage PROPERTIES
    IMPORTED_LOCATION ${OCUTRAX_FREEIMAGE_LIBRARY}
    INTERFACE_INCLUDE_DIRECTORIES ${OCUTRAX_FREEIMAGE_INCLUDE_DIR})
target_link_libraries(ocutrax_objects PUBLIC ocutrax_freeimage)

# The shared library is made from the objects later on; it links FreeImage privately.
function(ocutrax_bitmaps_link_shared)
    if(TARGET ocutrax)
        target_link_libraries(ocutrax PRIVATE ocutrax_freeimage)
    endif()
endfunction()
cmake_language(DEFER CALL ocutrax_bitmaps_link_shared)
