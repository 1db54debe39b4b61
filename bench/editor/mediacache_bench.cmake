vln_bench(mediacache_bench DEPS editor_media testsupport)
