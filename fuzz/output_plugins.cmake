# The plug-in library of the plug-in records target: every output kind, saying what the input says.
add_library(fuzz_output_plugin MODULE ${CMAKE_CURRENT_SOURCE_DIR}/plugins/OutputPlugins.cpp)
target_link_libraries(fuzz_output_plugin PRIVATE Qt6::Core)
set_target_properties(fuzz_output_plugin PROPERTIES
  PREFIX ""
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz/plugins
  CXX_VISIBILITY_PRESET hidden
  VISIBILITY_INLINES_HIDDEN ON
  AUTOMOC OFF)
quillary_fuzzer(plugin_records ${CMAKE_CURRENT_SOURCE_DIR}/PluginRecordsFuzz.cpp DEPS quillary_dialogs)
foreach(_t plugin_records_replay plugin_records)
  if(TARGET ${_t})
    target_compile_definitions(${_t} PRIVATE QUILLARY_FUZZ_PLUGIN="${CMAKE_BINARY_DIR}/fuzz/plugins/fuzz_output_plugin.so")
    add_dependencies(${_t} fuzz_output_plugin)
  endif()
endforeach()
