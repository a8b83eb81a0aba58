# The Debian package's file name, for the tree that builds it and the native tree's tests of it.
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE TORVADEX_DEB_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
set(TORVADEX_DEB_NAME torvadex-host_${PROJECT_VERSION}_${TORVADEX_DEB_ARCHITECTURE}.deb)
