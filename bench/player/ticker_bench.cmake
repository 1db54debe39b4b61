vln_bench(ticker_bench DEPS player_text testsupport)
