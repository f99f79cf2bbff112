# Instruments every target, the framework included, so that reports point at
# real faults rather than at mismatched instrumentation.
#
#   address  AddressSanitizer with LeakSanitizer and UndefinedBehaviorSanitizer
#   thread   ThreadSanitizer
#   fuzzer   (clang only) the address build plus the coverage that libFuzzer
#            follows. Ordinary executables link as in the address build, so one
#            build runs both the test suite and the fuzz targets of tests/fuzz.
#
# Line tables are all the reports need. With the RelWithDebInfo build type the
# -O1 below is the optimisation used; Release adds the framework's -O3 after it.
#
# Undefined behaviour stops the program. Two kinds are recoverable, so that
# tests/sanitizers/ubsan.supp can name the framework files known to commit
# them: a left shift of a negative value and signed overflow. The test script
# sets halt_on_error, so either of them anywhere else still stops the run.
set(VOCALYNX_SANITIZER_COMMON_FLAGS -O1 -g1 -fno-omit-frame-pointer)
set(VOCALYNX_UNDEFINED_RECOVERY -fno-sanitize-recover=all -fsanitize-recover=shift-base,signed-integer-overflow)

if(VOCALYNX_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined ${VOCALYNX_UNDEFINED_RECOVERY} ${VOCALYNX_SANITIZER_COMMON_FLAGS})
    add_link_options(-fsanitize=address,undefined)
elseif(VOCALYNX_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread ${VOCALYNX_SANITIZER_COMMON_FLAGS})
    add_link_options(-fsanitize=thread)
elseif(VOCALYNX_SANITIZER STREQUAL "fuzzer")
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VOCALYNX_SANITIZER=fuzzer needs clang (for example -DCMAKE_CXX_COMPILER=clang++-14)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined ${VOCALYNX_UNDEFINED_RECOVERY} ${VOCALYNX_SANITIZER_COMMON_FLAGS}
                        "-fsanitize-coverage-allowlist=${PROJECT_SOURCE_DIR}/tests/fuzz/coverage-allowlist.txt")
    # The framework links plug-in modules with --no-undefined, so the module
    # needs a runtime to link against: clang's shared one, which executables
    # find through an rpath. A target with the property
    # VOCALYNX_STATIC_SANITIZER_RUNTIME keeps clang's usual static runtime
    # instead (libFuzzer needs it: with the shared one the C++ library would
    # be loaded ahead of the sanitizer).
    execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=libclang_rt.asan-x86_64.so
                    OUTPUT_VARIABLE VOCALYNX_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(VOCALYNX_ASAN_RUNTIME_DIR "${VOCALYNX_ASAN_RUNTIME}" DIRECTORY)
    set(VOCALYNX_SHARED_RUNTIME "$<NOT:$<BOOL:$<TARGET_PROPERTY:VOCALYNX_STATIC_SANITIZER_RUNTIME>>>")
    add_link_options(-fsanitize=address,undefined
                     "$<${VOCALYNX_SHARED_RUNTIME}:-shared-libsan>"
                     "$<${VOCALYNX_SHARED_RUNTIME}:-Wl,-rpath,${VOCALYNX_ASAN_RUNTIME_DIR}>")
elseif(NOT VOCALYNX_SANITIZER STREQUAL "")
    message(FATAL_ERROR "Unknown VOCALYNX_SANITIZER '${VOCALYNX_SANITIZER}'")
endif()
