# Scheme sources in registry order: their static initialisers register the
# schemes in this order. Non-scheme sources of the framework follow.
set(NAND_BBM_SOURCES)
