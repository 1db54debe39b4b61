vln_bench(transitions_bench DEPS slidane_core platform)
