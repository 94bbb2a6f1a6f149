# Facts about this build that the notes page tells: the compiler, the lines
# of source and the number of modules (the .cpp files of the program).
set(_lines 0)
set(_modules 0)
file(GLOB_RECURSE _all_sources CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h)
foreach(f IN LISTS _all_sources)
  file(STRINGS ${f} _f_lines)
  list(LENGTH _f_lines _n)
  math(EXPR _lines "${_lines} + ${_n}")
  if(f MATCHES "\\.cpp$")
    math(EXPR _modules "${_modules} + 1")
  endif()
endforeach()
set(VORNAPP_SOURCE_LINES ${_lines})
set(VORNAPP_SOURCE_MODULES ${_modules})
set(VORNAPP_COMPILER "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}")
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(VORNAPP_COMPILER "GNU g++ ${CMAKE_CXX_COMPILER_VERSION}")
endif()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/build_facts.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/build_facts.h @ONLY)
