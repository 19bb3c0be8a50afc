# tellwick_add_test(NAME <name> SOURCES <files...> LIBS <targets...>
#                   [FIXTURES keychain|pulse ...] [LABELS <labels...>] [TIMEOUT <s>])
#
# Every test runs with the offscreen platform and in its own configuration
# folder (tests/fixtures/isolated), so the real user's store is never touched.
# FIXTURES wrap the test in a private D-Bus session with an unlocked keyring
# and/or a private PulseAudio server.
function(tellwick_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;FIXTURES;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE Qt6::Test ${T_LIBS})
  target_include_directories(${T_NAME} PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests")
  set(wrap "${PROJECT_SOURCE_DIR}/tests/fixtures/isolated")
  foreach(f IN LISTS T_FIXTURES)
    list(APPEND wrap "${PROJECT_SOURCE_DIR}/tests/fixtures/with-${f}")
  endforeach()
  add_test(NAME ${T_NAME} COMMAND ${wrap} $<TARGET_FILE:${T_NAME}>)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TELLWICK_BUILD_DIR=${CMAKE_BINARY_DIR};TELLWICK_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()
