# Run by `cmake --install` for each kalv_install_configured file: fills the template with the
# prefix being installed into and writes the file into its place there.
set(prefix "${CMAKE_INSTALL_PREFIX}")
# An Exec line splits its arguments at blanks unless quoted; inside the quotes ", ` and $ take a
# backslash (CMake installs into no path with one), and the line's own escapes double every
# backslash again.
string(REGEX REPLACE "([\"`$])" "\\\\\\1" prefix_in_exec "${prefix}")
string(REPLACE "\\" "\\\\" prefix_in_exec "${prefix_in_exec}")

set(file "$ENV{DESTDIR}${prefix}/${destination}/${name}")
message(STATUS "Installing: ${file}")
configure_file("${template}" "${file}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${file}")
