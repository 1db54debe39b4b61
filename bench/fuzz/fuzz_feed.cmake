# libFuzzer target for the feed helper's parser path (downloaded document to cache to stories).
# Only clang has libFuzzer, so other compilers skip it; "bench/fuzz/fuzz.sh feed" makes an instrumented
# clang build and runs it.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND TARGET feedhelper)
  add_executable(fuzz_feed ${CMAKE_CURRENT_LIST_DIR}/fuzz_feed.cpp)
  target_link_libraries(fuzz_feed PRIVATE feedhelper)
  target_compile_options(fuzz_feed PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_feed PRIVATE -fsanitize=fuzzer)
endif()
