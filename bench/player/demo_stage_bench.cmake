vln_bench(demo_stage_bench DEPS testsupport)
