vln_bench(feedparse_bench DEPS feedhelper)
