if(ORVESSA_SANITIZE)
  add_compile_options(-fsanitize=${ORVESSA_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=${ORVESSA_SANITIZE})
endif()
# The fuzz build instruments every library for libFuzzer's coverage; only the harnesses link its
# runtime (tests/fuzz).
if(ORVESSA_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ORVESSA_BUILD_FUZZERS needs clang (libFuzzer)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
