vln_bench(flatscript_bench DEPS player_core)
