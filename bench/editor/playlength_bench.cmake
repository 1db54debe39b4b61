vln_bench(playlength_bench DEPS scripts testsupport)
