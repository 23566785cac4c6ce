# Results of the cross configure checks; written by build-deps.
# key: 12-posix|10.0.0-3|cmake version 3.25.1|1.6.39|b758beaca486099e
set(HAVE_LD_VERSION_SCRIPT "1" CACHE INTERNAL "")
