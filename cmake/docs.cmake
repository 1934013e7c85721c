# The HTML reference made from the public header by Doxygen (`make docs`, or the target `docs`),
# written to <build>/docs/html and installed under share/doc/ocutrax/reference once it exists.
# Doxygen prints a warning for every exported call, record field or constant left without its
# documentation.
find_program(OCUTRAX_DOXYGEN doxygen)
set(OCUTRAX_DOXYFILE ${PROJECT_SOURCE_DIR}/docs/Doxyfile)
if(OCUTRAX_DOXYGEN)
    add_custom_target(docs
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/docs
        COMMAND ${CMAKE_COMMAND} -E env OCUTRAX_DOCS_OUTPUT=${PROJECT_BINARY_DIR}/docs
                OCUTRAX_VERSION=${PROJECT_VERSION} ${OCUTRAX_DOXYGEN} ${OCUTRAX_DOXYFILE}
        WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
        COMMENT "Making the header's HTML reference in ${PROJECT_BINARY_DIR}/docs/html"
        VERBATIM)
else()
    add_custom_target(docs
        COMMAND ${CMAKE_COMMAND} -E echo "doxygen is not installed (Debian package doxygen)"
        COMMAND ${CMAKE_COMMAND} -E false
        VERBATIM)
endif()
