# Builds the web page's files into the program (`vornapp --web` serves them
# from memory, with no file beside the binary): the page, its script and
# style, and xterm.js as kept in web/vendor/xterm.
set(_web_dir ${CMAKE_CURRENT_SOURCE_DIR}/web)
set(_web_files
  "${_web_dir}/page/index.html|/|Html"
  "${_web_dir}/page/vornapp.js|/vornapp.js|Script"
  "${_web_dir}/page/vornapp.css|/vornapp.css|Style"
  "${_web_dir}/vendor/xterm/xterm.js|/xterm.js|Script"
  "${_web_dir}/vendor/xterm/xterm.css|/xterm.css|Style"
  "${_web_dir}/vendor/xterm/LICENSE|/xterm-LICENSE.txt|Text")
set(_web_inputs)
foreach(entry IN LISTS _web_files)
  string(REGEX REPLACE "[|].*" "" path "${entry}")
  list(APPEND _web_inputs ${path})
endforeach()
string(REPLACE ";" "," _web_list "${_web_files}")
set(_web_out ${CMAKE_CURRENT_BINARY_DIR}/generated/web_assets.cpp)
add_custom_command(
  OUTPUT ${_web_out}
  COMMAND ${CMAKE_COMMAND} -DOUT=${_web_out} "-DFILES=${_web_list}"
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/EmbedFiles.cmake
  DEPENDS ${_web_inputs} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/EmbedFiles.cmake
  COMMENT "Embedding the web page"
  VERBATIM)
set(VORNAPP_WEB_ASSETS_CPP ${_web_out})
