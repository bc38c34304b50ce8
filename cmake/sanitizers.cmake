# Sanitizer and fuzzing instrumentation for every target defined after this file is included.
#
# QVR_SANITIZE: AddressSanitizer and UndefinedBehaviorSanitizer; undefined behaviour aborts at
# the first report, so a suite cannot pass with one in its log.
# QVR_FUZZ: libFuzzer's coverage instrumentation for the core libraries the fuzz targets call,
# so that one build folder serves the sanitized suites and the fuzz targets (see
# fuzz/CMakeLists.txt). The CMakeLists applies QVR_FUZZ_COVERAGE to them; the window, the
# command line and the tests are left without it, as no fuzz target reaches them.
if(QVR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(QVR_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "QVR_FUZZ needs Clang (libFuzzer): configure with CMAKE_CXX_COMPILER=clang++")
    endif()
    set(QVR_FUZZ_COVERAGE -fsanitize=fuzzer-no-link)
endif()
