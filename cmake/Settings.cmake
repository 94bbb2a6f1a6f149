# The settings supplied with the build.  Change them with -D on the first
# configure, e.g.  cmake -S . -B build -DVORNAPP_VIEWING_PASSWORD=SECRET
set(VORNAPP_VIEWING_PASSWORD "GATEKEEP" CACHE STRING
    "Password of the viewing mode: at most 8 characters, no lower-case letters")
set(VORNAPP_UPLOAD_BBS_PHONE "+49-89-555-0193" CACHE STRING
    "Phone number of the upload BBS named in the farewell")
set(VORNAPP_GROUP_BBS_PHONE "+49-40-555-0147" CACHE STRING
    "Phone number of the group's BBS on the contact page")
set(VORNAPP_CONTACT_CARE_OF "c/o Morrow Kask" CACHE STRING "Contact address: care-of line")
set(VORNAPP_CONTACT_STREET "Lindenallee 17" CACHE STRING "Contact address: street")
set(VORNAPP_CONTACT_CITY "D-2000 Hamburg 50" CACHE STRING "Contact address: postcode and city")
set(VORNAPP_CONTACT_COUNTRY "Germany" CACHE STRING "Contact address: country")

# The masked editor takes at most 8 characters and makes letters upper case,
# so any other password could never be typed in.
string(LENGTH "${VORNAPP_VIEWING_PASSWORD}" _pw_len)
if(_pw_len GREATER 8)
  message(FATAL_ERROR "VORNAPP_VIEWING_PASSWORD has ${_pw_len} characters; "
                      "the viewing mode accepts at most 8, so it could never be entered.")
endif()
if(VORNAPP_VIEWING_PASSWORD MATCHES "[a-z]")
  message(FATAL_ERROR "VORNAPP_VIEWING_PASSWORD holds lower-case letters; the viewing mode "
                      "turns every typed letter to upper case, so it could never be entered.")
endif()

foreach(_v VIEWING_PASSWORD UPLOAD_BBS_PHONE GROUP_BBS_PHONE CONTACT_CARE_OF
           CONTACT_STREET CONTACT_CITY CONTACT_COUNTRY)
  string(REPLACE "\\" "\\\\" _esc "${VORNAPP_${_v}}")
  string(REPLACE "\"" "\\\"" _esc "${_esc}")
  set(VORNAPP_${_v}_LITERAL "\"${_esc}\"")
endforeach()
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/cmake/settings_config.h.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/settings_config.h @ONLY)
