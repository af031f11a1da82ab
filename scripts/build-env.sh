# Sourced by the build scripts: compile through ccache (installed by install-deps.sh) with
# paths taken relative to the checkout, so that another clone of the same tree, or another
# build folder beside build/, reuses the objects already compiled.
top=${top:-$(pwd)}
export CCACHE_BASEDIR=$top
export CCACHE_NOHASHDIR=1
# Take the headers from the compiler's dependency file instead of running the preprocessor on
# every miss: an empty cache then costs little more than compiling without one.
export CCACHE_DEPEND=1
# The tests' precompiled header: ccache keys it by content, not by the definitions and
# times it records.
export CCACHE_SLOPPINESS=pch_defines,time_macros
jobs=${KESTLE_JOBS:-$(nproc)}
