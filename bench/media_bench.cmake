vln_bench(media_bench DEPS player_core testsupport)
