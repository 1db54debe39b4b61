vln_bench(flash_bench DEPS player_core testsupport)
