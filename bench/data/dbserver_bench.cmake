vln_bench(dbserver_bench DEPS core_net dbserver_core)
