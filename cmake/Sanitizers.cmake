# Sanitizers for every target of the project: VANTREL_SANITIZE takes the list -fsanitize= takes
# (address,undefined or thread); empty builds without. Undefined behaviour stops the program.
set(VANTREL_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")
if(VANTREL_SANITIZE)
  add_compile_options(-fsanitize=${VANTREL_SANITIZE} -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${VANTREL_SANITIZE})
  if(VANTREL_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()
