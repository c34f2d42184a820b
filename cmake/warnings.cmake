# Warnings every target of ours compiles with; CI turns them into errors.
add_library(orvessa_warnings INTERFACE)
target_compile_options(orvessa_warnings INTERFACE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wsign-conversion -Wnon-virtual-dtor -Wold-style-cast -Wcast-align
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough)
if(ORVESSA_WARNINGS_AS_ERRORS)
  target_compile_options(orvessa_warnings INTERFACE -Werror)
endif()
