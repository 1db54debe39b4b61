vln_bench(flash_bench DEPS player_page testsupport)
