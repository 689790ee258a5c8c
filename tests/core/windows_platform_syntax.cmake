# Compiles each Windows platform file with the Windows cross compiler, syntax only: those files
# are plain Win32 and standard C++ and must stay buildable without Qt or a Windows machine.
# -DCOMPILER=<g++ of mingw-w64, empty when absent> -DINCLUDE_DIR=<src> -DFILES=<a|b|...>
if(NOT COMPILER)
  message("mingw-w64 absent: Windows platform files not checked")
  return()
endif()
string(REPLACE "|" ";" files "${FILES}")
set(failed 0)
foreach(file IN LISTS files)
  execute_process(
    COMMAND ${COMPILER} -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow
            -Wold-style-cast -Wconversion -Wsign-conversion -Werror -I${INCLUDE_DIR} ${file}
    RESULT_VARIABLE result)
  if(result EQUAL 0)
    message("ok ${file}")
  else()
    message("FAILED ${file}")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "Windows platform files do not build")
endif()
