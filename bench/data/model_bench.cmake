vln_bench(model_bench DEPS core_model testsupport)
