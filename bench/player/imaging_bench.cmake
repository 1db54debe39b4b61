vln_bench(imaging_bench DEPS platform)
