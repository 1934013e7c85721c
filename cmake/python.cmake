# The Python package (python/ocutrax): installed into the Python interpreter's site-packages
# under the install prefix, with the console script ocutrax-data-convert in bin/. The package
# finds the library through _location.py, written here with the library's place relative to the
# package, and the script finds the package relative to itself, so an installed tree keeps
# working when it is moved whole.
set(OCUTRAX_PYTHON /usr/bin/python3 CACHE FILEPATH "The Python interpreter of the package")
if(NOT EXISTS ${OCUTRAX_PYTHON})
    message(WARNING "No ${OCUTRAX_PYTHON}: the Python package is neither installed nor tested")
    return()
endif()

if(NOT OCUTRAX_PYTHON_DIR)
    # posix_prefix: lib/python3.X/site-packages, the user site when the prefix is ~/.local.
    execute_process(
        COMMAND ${OCUTRAX_PYTHON} -c
                "import sysconfig; print(sysconfig.get_path('purelib', 'posix_prefix', {'base': '', 'platbase': ''}).lstrip('/'))"
        OUTPUT_VARIABLE python_dir OUTPUT_STRIP_TRAILING_WHITESPACE
        RESULT_VARIABLE python_result)
    if(NOT python_result EQUAL 0 OR python_dir STREQUAL "")
        message(FATAL_ERROR "${OCUTRAX_PYTHON} cannot say where its packages go")
    endif()
    set(OCUTRAX_PYTHON_DIR ${python_dir} CACHE STRING
        "Where the Python package is installed, relative to the prefix")
endif()

# Paths relative to the prefix give relative links between the installed files.
function(ocutrax_prefixed out dir)
    if(IS_ABSOLUTE ${dir})
        set(${out} ${dir} PARENT_SCOPE)
    else()
        set(${out} ${CMAKE_INSTALL_PREFIX}/${dir} PARENT_SCOPE)
    endif()
endfunction()
ocutrax_prefixed(python_package ${OCUTRAX_PYTHON_DIR}/ocutrax)
ocutrax_prefixed(python_libdir ${CMAKE_INSTALL_LIBDIR})
ocutrax_prefixed(python_bindir ${CMAKE_INSTALL_BINDIR})
ocutrax_prefixed(python_site ${OCUTRAX_PYTHON_DIR})
file(RELATIVE_PATH OCUTRAX_PYTHON_LIBRARY ${python_package}
     ${python_libdir}/libocutrax.so.${PROJECT_VERSION_MAJOR})
file(RELATIVE_PATH OCUTRAX_PYTHON_SITE_FROM_BIN ${python_bindir} ${python_site})
configure_file(python/_location.py.in ${PROJECT_BINARY_DIR}/python/_location.py @ONLY)
configure_file(python/ocutrax-data-convert.in ${PROJECT_BINARY_DIR}/python/ocutrax-data-convert
               @ONLY)

install(DIRECTORY python/ocutrax DESTINATION ${OCUTRAX_PYTHON_DIR}
    FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
install(FILES ${PROJECT_BINARY_DIR}/python/_location.py DESTINATION ${OCUTRAX_PYTHON_DIR}/ocutrax)
install(PROGRAMS ${PROJECT_BINARY_DIR}/python/ocutrax-data-convert
    DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES docs/data-file-format.md docs/python.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY examples/python DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples
    FILES_MATCHING PATTERN "*.py" PATTERN "__pycache__" EXCLUDE)
