# libFuzzer target for the expression evaluator and the variable language; clang only.
# The language's sources are compiled into it so the fuzzer sees their coverage. Run "bench/fuzz/fuzz.sh lang".
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND TARGET core_lang)
  get_target_property(fuzz_lang_sources core_lang SOURCES)
  get_target_property(fuzz_lang_deps core_lang LINK_LIBRARIES)
  add_executable(fuzz_lang ${CMAKE_CURRENT_LIST_DIR}/fuzz_lang.cpp ${fuzz_lang_sources})
  target_include_directories(fuzz_lang PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(fuzz_lang PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
  target_link_options(fuzz_lang PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(fuzz_lang PRIVATE ${fuzz_lang_deps} Qt6::Core Qt6::Gui)
  set_target_properties(fuzz_lang PROPERTIES EXCLUDE_FROM_ALL ON)
endif()
