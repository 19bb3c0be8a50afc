# The stored records of the application shell: call history, phone book and
# account. Included from app/shell/CMakeLists.txt.
set(_records_dir "${PROJECT_SOURCE_DIR}/app/shell")
add_library(app_records STATIC
  "${_records_dir}/callrecord.h" "${_records_dir}/callrecord.cpp"
  "${_records_dir}/contact.h" "${_records_dir}/contact.cpp"
  "${_records_dir}/recordstore.h" "${_records_dir}/recordstore.cpp"
  "${_records_dir}/accountstore.h" "${_records_dir}/accountstore.cpp"
)
unset(_records_dir)
target_include_directories(app_records PUBLIC
  "${PROJECT_SOURCE_DIR}/app"
  "${PROJECT_SOURCE_DIR}/platform"
)
target_link_libraries(app_records PUBLIC tw_store tw_core)
