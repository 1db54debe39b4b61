vln_bench(playnor_memory_bench DEPS core_model scripts platform testsupport)
# The demo's pages come from the demo maker.
add_dependencies(playnor_memory_bench vln_mkdemo Playnor vlndb)
