# One place for the warning set of every target of the project.
function(vantrel_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wconversion -Wsign-conversion
    -Wformat=2 -Wimplicit-fallthrough)
  # Not -Wnull-dereference: at -O2 and above GCC 12 reports it falsely inside nlohmann's headers.
  if(VANTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
option(VANTREL_WERROR "Treat warnings as errors" OFF)
