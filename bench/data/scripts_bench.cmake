# The XML parser against libxml2 on one feed, and a 1,000-line script read and written.
# libxml2 is the yardstick only: nothing else links it.
pkg_check_modules(LIBXML2 IMPORTED_TARGET libxml-2.0)
if(LIBXML2_FOUND)
  vln_bench(scripts_bench DEPS scripts text PkgConfig::LIBXML2)
endif()
