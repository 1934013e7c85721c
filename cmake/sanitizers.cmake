# Sanitizer builds of the whole project: the library, the simulator, the examples, the tests and
# the benchmarks are all compiled and linked with the same sanitizer, so the suite runs under it.
#
#   -DOCUTRAX_SANITIZE_ADDRESS=ON   AddressSanitizer (with LeakSanitizer) and
#                                   UndefinedBehaviorSanitizer
#   -DOCUTRAX_SANITIZE_THREAD=ON    ThreadSanitizer
#
# A finding fails the program that made it (UndefinedBehaviorSanitizer does not recover, and the
# others end the program with an error), so a test that meets one fails. The runtimes' options
# and the suppressions (tests/sanitizers/) reach every test through the environment CTest runs
# the suite in. For what the build uses elsewhere:
#   OCUTRAX_SANITIZER_FLAGS       the compiler's flags a program must be built with to use the
#                                 library of this build (the install test's programs)
#   OCUTRAX_SANITIZER_INTERPRETER_ENVIRONMENT
#                                 what a Python interpreter adds to its environment to use the
#                                 library: the runtime loaded first, and no leak check of the
#                                 interpreter; given to the interpreter alone (through env), as
#                                 the shell, for one, does not run with ThreadSanitizer's runtime
#   OCUTRAX_SANITIZER_INTERPRETER_LAUNCHER
#                                 the same as a command that starts the interpreter with it
option(OCUTRAX_SANITIZE_ADDRESS
    "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(OCUTRAX_SANITIZE_THREAD "Build everything with ThreadSanitizer" OFF)

set(OCUTRAX_SANITIZER "")
set(OCUTRAX_SANITIZER_FLAGS "")
set(OCUTRAX_SANITIZER_INTERPRETER_ENVIRONMENT "")
set(OCUTRAX_SANITIZER_INTERPRETER_LAUNCHER "")
if(OCUTRAX_SANITIZE_ADDRESS AND OCUTRAX_SANITIZE_THREAD)
    message(FATAL_ERROR "AddressSanitizer and ThreadSanitizer cannot share a build: choose one")
elseif(OCUTRAX_SANITIZE_ADDRESS)
    set(OCUTRAX_SANITIZER address)
    set(sanitizer_flags -fsanitize=address,undefined -fno-sanitize-recover=undefined)
    set(runtime_name asan)
elseif(OCUTRAX_SANITIZE_THREAD)
    set(OCUTRAX_SANITIZER thread)
    set(sanitizer_flags -fsanitize=thread)
    set(runtime_name tsan)
    # GCC warns at every fence that ThreadSanitizer does not follow fences. The clock's only
    # fences order loads and stores of atomics, which it checks as atomics all the same. Its
    # instrumentation also misleads GCC's flow analysis into warning of uninitialised values in
    # std::optional that the plain build (which keeps the warning) shows are not.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-tsan -Wno-maybe-uninitialized)
    endif()
endif()

if(OCUTRAX_SANITIZER)
    if(OCUTRAX_FUZZ)
        message(FATAL_ERROR "The fuzz build chooses its own sanitizers")
    endif()
    # Frame pointers give the reports whole stacks at the optimisation the build was made with.
    add_compile_options(${sanitizer_flags} -fno-omit-frame-pointer)
    add_link_options(${sanitizer_flags})
    # The sources that must behave differently under a sanitizer ask for these: the allocation
    # benchmark, whose own operator new the runtime already provides; the measures of memory,
    # which ask the runtime's allocator; the one test of real-time capacity that ThreadSanitizer
    # slows too much to judge.
    add_compile_definitions(OCUTRAX_SANITIZER_BUILD=1
        $<$<STREQUAL:${OCUTRAX_SANITIZER},thread>:OCUTRAX_THREAD_SANITIZER_BUILD=1>)

    # One runtime for every program of the build and for those it did not make: the runtime as
    # a shared object, which the Python interpreter loads first (LD_PRELOAD) to use the library.
    # A program that carried a copy of its own would refuse to start beside it.
    # (clang's own ThreadSanitizer runtime does not run as a shared object, so the
    # ThreadSanitizer build is made with GCC.)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        if(OCUTRAX_SANITIZER STREQUAL "thread")
            message(FATAL_ERROR "Build the ThreadSanitizer build with GCC: clang's shared "
                "ThreadSanitizer runtime, which the Python tests need, does not run")
        endif()
        execute_process(
            COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.${runtime_name}-x86_64.so
            OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
        get_filename_component(runtime_dir "${runtime}" DIRECTORY)
        list(APPEND sanitizer_flags -shared-libsan -Wl,-rpath,${runtime_dir})
        add_link_options(-shared-libsan -Wl,-rpath,${runtime_dir})
    else()
        # GCC links its runtimes shared already.
        execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=lib${runtime_name}.so
            OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(NOT IS_ABSOLUTE "${runtime}" OR NOT EXISTS "${runtime}")
        message(FATAL_ERROR "The shared ${runtime_name} runtime of ${CMAKE_CXX_COMPILER} is missing")
    endif()
    string(JOIN " " OCUTRAX_SANITIZER_FLAGS ${sanitizer_flags})
    message(STATUS "Sanitizer build (${OCUTRAX_SANITIZER}); runtime ${runtime}")

    # The runtimes' options. Allocations are unwound slowly so that a leak's stack is whole and
    # the suppressions can name the functions of the other libraries in it.
    set(suppressions ${PROJECT_SOURCE_DIR}/tests/sanitizers)
    set(asan_options "detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:fast_unwind_on_malloc=0")
    set(environment
        "ASAN_OPTIONS=detect_leaks=1:${asan_options}"
        "LSAN_OPTIONS=suppressions=${suppressions}/leaks.supp:print_suppressions=0"
        "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
        "TSAN_OPTIONS=suppressions=${suppressions}/threads.supp:second_deadlock_stack=1:halt_on_error=1")
    # The Python interpreter keeps its objects (and numpy its tables) until the process ends, so
    # its leak check would report them all, and a suppression cannot tell the interpreter's
    # allocations from the library's when every call to the library passes through its frames:
    # interpreters run without a leak check. The library's own leaks are checked by the C++
    # suites, which make the same calls.
    set(OCUTRAX_SANITIZER_INTERPRETER_ENVIRONMENT "LD_PRELOAD=${runtime}"
        "ASAN_OPTIONS=detect_leaks=0:${asan_options}")
    set(OCUTRAX_SANITIZER_INTERPRETER_LAUNCHER env ${OCUTRAX_SANITIZER_INTERPRETER_ENVIRONMENT})

    # CTest reads this file before it runs any test: every test and every program a test starts
    # runs with these options, unless the environment already gives them.
    set(environment_file ${PROJECT_BINARY_DIR}/sanitizer_environment.cmake)
    file(WRITE ${environment_file} "# The sanitizers' options for the suite (cmake/sanitizers.cmake).\n")
    foreach(entry IN LISTS environment)
        string(REGEX MATCH "^[A-Z_]+" name "${entry}")
        string(LENGTH "${name}=" skip)
        string(SUBSTRING "${entry}" ${skip} -1 value)
        file(APPEND ${environment_file}
            "if(NOT DEFINED ENV{${name}})\n    set(ENV{${name}} \"${value}\")\nendif()\n")
    endforeach()
    set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES
        ${environment_file})
endif()
unset(sanitizer_flags)
unset(runtime_name)
unset(runtime)
unset(runtime_dir)
unset(suppressions)
unset(asan_options)
unset(environment)
unset(environment_file)
