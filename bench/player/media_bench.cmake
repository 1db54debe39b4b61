vln_bench(media_bench DEPS player_page testsupport)
