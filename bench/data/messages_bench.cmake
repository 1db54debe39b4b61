vln_bench(messages_bench DEPS platform Qt6::Core)
