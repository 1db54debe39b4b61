vln_bench(playnor_fullhd_bench DEPS core_model scripts platform testsupport)
