# Where `cmake --install` puts things: the layout of Linux software below any prefix.
include(GNUInstallDirs)

# The installed programs find the installed library from where they lie, whatever prefix the
# install is given after the build.
file(RELATIVE_PATH kalv_libdir_from_bindir ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${kalv_libdir_from_bindir}")

# kalv_install_configured(template destination name [variable value]...): installs the file made
# from the template as <destination>/<name> below the prefix. It is made at install time, so the
# paths in it name the prefix installed into, which `cmake --install --prefix` may choose after
# the build. Besides the variables given, the template sees @prefix@ and @prefix_in_exec@ (the
# prefix as written inside a quoted argument of a desktop entry's Exec line).
function(kalv_install_configured template destination name)
  set(code "")
  while(ARGN)
    list(POP_FRONT ARGN variable value)
    string(APPEND code "set(${variable} [==[${value}]==])\n")
  endwhile()
  install(CODE "${code}set(template [==[${template}]==])
set(destination [==[${destination}]==])
set(name [==[${name}]==])
include([==[${CMAKE_CURRENT_FUNCTION_LIST_DIR}/InstallConfigured.cmake]==])")
endfunction()
