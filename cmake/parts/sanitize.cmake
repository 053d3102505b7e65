# Sanitizer builds of the host library and everything linked with it (scripts/sanitize.sh):
#   -DKORVEN_SANITIZE=address   address and undefined behaviour
#   -DKORVEN_SANITIZE=thread    data races
set(KORVEN_SANITIZE "" CACHE STRING "Sanitizer build: address (with undefined) or thread; empty for none")
set_property(CACHE KORVEN_SANITIZE PROPERTY STRINGS "" address thread)

if(KORVEN_SANITIZE STREQUAL "address")
  set(_sanitize_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(KORVEN_SANITIZE STREQUAL "thread")
  set(_sanitize_flags -fsanitize=thread)
elseif(NOT KORVEN_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KORVEN_SANITIZE must be address, thread or empty, not '${KORVEN_SANITIZE}'")
endif()
if(_sanitize_flags)
  target_compile_options(korven_core PUBLIC ${_sanitize_flags} -fno-omit-frame-pointer)
  target_link_options(korven_core PUBLIC ${_sanitize_flags})
endif()
