# The paths of ocutrax.pc, relative to the file's own directory (pkg-config's ${pcfiledir}), so
# that the file stays right wherever the installed tree is put: `cmake --install --prefix DIR`
# chooses the prefix only at install time, after ocutrax.pc has been written. An absolute
# library or include directory given at configure time is kept as it is.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
    set(OCUTRAX_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
    set(OCUTRAX_PC_LIBDIR "${CMAKE_INSTALL_LIBDIR}")
else()
    # The way up from <prefix>/<libdir>/pkgconfig to <prefix>: "../.." for lib, more for a
    # multiarch libdir such as lib/x86_64-linux-gnu.
    file(RELATIVE_PATH OCUTRAX_PC_UP "/prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/prefix")
    string(REGEX REPLACE "/$" "" OCUTRAX_PC_UP "${OCUTRAX_PC_UP}")
    set(OCUTRAX_PC_PREFIX "\${pcfiledir}/${OCUTRAX_PC_UP}")
    set(OCUTRAX_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
    set(OCUTRAX_PC_INCLUDEDIR "${CMAKE_INSTALL_INCLUDEDIR}")
else()
    set(OCUTRAX_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
