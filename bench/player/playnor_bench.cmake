vln_bench(playnor_bench DEPS core_model scripts platform testsupport)
