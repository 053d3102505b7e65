# Sanitizer builds of the host library and everything linked with it (scripts/sanitize.sh):
#   -DKORVEN_SANITIZE=address,undefined   memory errors and undefined behaviour
#   -DKORVEN_SANITIZE=thread              data races
set(KORVEN_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty: none)")
set_property(CACHE KORVEN_SANITIZE PROPERTY STRINGS "" "address,undefined" "thread")

if(KORVEN_SANITIZE)
  if(NOT KORVEN_SANITIZE MATCHES "^(address,undefined|thread)$")
    message(FATAL_ERROR "KORVEN_SANITIZE must be address,undefined or thread, not '${KORVEN_SANITIZE}'")
  endif()
  target_compile_options(korven_core PUBLIC -fsanitize=${KORVEN_SANITIZE} -fno-omit-frame-pointer
                         -fno-sanitize-recover=undefined)
  target_link_options(korven_core PUBLIC -fsanitize=${KORVEN_SANITIZE})
endif()
