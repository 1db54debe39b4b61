# libFuzzer target for the XML parser. Only clang has libFuzzer, so other compilers skip it;
# "bench/fuzz/fuzz.sh xml" makes an instrumented clang build and runs it.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_executable(fuzz_xml ${CMAKE_CURRENT_LIST_DIR}/fuzz_xml.cpp)
  target_link_libraries(fuzz_xml PRIVATE text)
  target_compile_options(fuzz_xml PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_xml PRIVATE -fsanitize=fuzzer)
endif()
