# Every *_test.cpp in a folder becomes one GoogleTest program linked with the given libraries.
# kalv_add_tests(dir [DISPLAY [WINDOW_MANAGER]] libraries...): DISPLAY marks tests that draw on
# the shared X display and take screenshots of it, so no two of them run at once. With
# WINDOW_MANAGER each of them also runs under the window manager openbox, as "openbox.<test>":
# people run the programs on a desktop, where windows are placed, decorated and activated.
find_package(GTest REQUIRED)
include(GoogleTest)

function(kalv_add_tests dir)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DISPLAY;WINDOW_MANAGER" "" "")
  set(properties TIMEOUT 300)
  if(arg_DISPLAY)
    list(APPEND properties RESOURCE_LOCK display)
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  foreach(source IN LISTS test_sources)
    get_filename_component(name "${source}" NAME_WE)
    add_executable(${name} "${source}")
    target_link_libraries(${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gmock GTest::gtest_main)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    if(arg_WINDOW_MANAGER)
      target_link_libraries(${name} PRIVATE kalv_window_manager)
      gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "openbox."
                           PROPERTIES ${properties} ENVIRONMENT KALV_WINDOW_MANAGER=openbox)
    endif()
  endforeach()
endfunction()

# kalv_add_theme_start_tests(test): the display test program also runs as "gtk-theme-dark.<test>"
# with GTK_THEME=Adwaita:dark, a theme the programs take at their start and keep, whatever the
# desktop's settings say.
function(kalv_add_theme_start_tests name)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_PREFIX "gtk-theme-dark."
                       PROPERTIES TIMEOUT 300 RESOURCE_LOCK display ENVIRONMENT GTK_THEME=Adwaita:dark)
endfunction()
