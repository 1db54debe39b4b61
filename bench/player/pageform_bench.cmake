vln_bench(pageform_bench DEPS player_page testsupport)
