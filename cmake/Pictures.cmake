# Embeds every pictures/*.bin (80x25 BinaryText, byte for byte a screen image)
# into the program as a constant array; nothing is read at run time.
set(VORNAPP_PICTURE_NAMES
  main personal_form site_form member_list board_roster credits
  gallery1 gallery2 gallery3 gallery4 gallery5 gallery6 gallery7)

string(REPLACE ";" "," _pic_names "${VORNAPP_PICTURE_NAMES}")
set(_pic_out ${CMAKE_CURRENT_BINARY_DIR}/generated/pictures_data.cpp)
set(_pic_inputs)
foreach(name IN LISTS VORNAPP_PICTURE_NAMES)
  list(APPEND _pic_inputs ${CMAKE_CURRENT_SOURCE_DIR}/pictures/${name}.bin)
endforeach()

add_custom_command(
  OUTPUT ${_pic_out}
  COMMAND ${CMAKE_COMMAND}
          -DOUT=${_pic_out}
          -DDIR=${CMAKE_CURRENT_SOURCE_DIR}/pictures
          -DNAMES=${_pic_names}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/EmbedPictures.cmake
  DEPENDS ${_pic_inputs} ${CMAKE_CURRENT_SOURCE_DIR}/cmake/EmbedPictures.cmake
  COMMENT "Embedding pictures"
  VERBATIM)
set(VORNAPP_PICTURES_CPP ${_pic_out})
