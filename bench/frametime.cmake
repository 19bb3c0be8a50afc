# bench/frametime.cpp: frame times of the keypad and call screens while a key
# animates, on the software renderer.
add_executable(tellwick_frametime "${CMAKE_CURRENT_LIST_DIR}/frametime.cpp")
target_link_libraries(tellwick_frametime PRIVATE app_shell Qt6::Quick Qt6::Test)
set_target_properties(tellwick_frametime PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench")
target_include_directories(tellwick_frametime PRIVATE "${PROJECT_SOURCE_DIR}/tests/support")
