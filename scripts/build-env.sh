# Sourced by the build scripts: compile through ccache (installed by install-deps.sh) with
# paths taken relative to the checkout, so that another clone of the same tree, or another
# build folder beside build/, reuses the objects already compiled.
top=${top:-$(pwd)}
export CCACHE_BASEDIR=$top
export CCACHE_NOHASHDIR=1
jobs=${KESTLE_JOBS:-$(nproc)}
