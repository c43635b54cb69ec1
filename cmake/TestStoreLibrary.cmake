# Two stand-ins for the store's API library, built from one source: the full
# one and an older one without some entry points. Each is written as
# "libsteam_api.so" in a folder of its own; the store tests copy it into the
# program folder of the test and load it through the engine's real back end.
foreach(variant full old)
  set(target tessaro_test_store_${variant})
  add_library(${target} SHARED ${CMAKE_SOURCE_DIR}/tests/Files/Steam/library/TestStoreLibrary.cc)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME steam_api
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/test_store_${variant}
    CXX_VISIBILITY_PRESET hidden)
  if(variant STREQUAL old)
    target_compile_definitions(${target} PRIVATE TESTSTORE_OLD)
  endif()
endforeach()
if(TARGET test_Files_Steam)
  add_dependencies(test_Files_Steam tessaro_test_store_full tessaro_test_store_old)
  target_compile_definitions(test_Files_Steam PRIVATE
    TESSARO_TEST_STORE_FULL="$<TARGET_FILE:tessaro_test_store_full>"
    TESSARO_TEST_STORE_OLD="$<TARGET_FILE:tessaro_test_store_old>")
endif()
