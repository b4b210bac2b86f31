# ALSA test plugins and the configuration that points "default" at them.
# Only the tests use them; the program keeps the plain default device.
if(NOT ZV_BUILD_TESTS)
  return()
endif()

set(ZV_ALSA_SUPPORT_DIR ${CMAKE_CURRENT_LIST_DIR}/../tests/support/alsa)

foreach(plugin ctl_empty pcm_paced)
  add_library(zv_alsa_${plugin} MODULE ${ZV_ALSA_SUPPORT_DIR}/zv_${plugin}.c)
  target_link_libraries(zv_alsa_${plugin} PRIVATE PkgConfig::ALSA)
  # Plain C plugins, loaded by libasound into any test process.
  set_property(TARGET zv_alsa_${plugin} PROPERTY COMPILE_OPTIONS -Wall -Wextra -fPIC -DPIC)
  set_property(TARGET zv_alsa_${plugin} PROPERTY LINK_OPTIONS "")
  set_target_properties(zv_alsa_${plugin} PROPERTIES
    C_STANDARD 11
    PREFIX "lib"
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/alsa)
endforeach()

find_file(ZV_SYSTEM_ALSA_CONF alsa.conf PATHS /usr/share/alsa NO_DEFAULT_PATH)
if(NOT ZV_SYSTEM_ALSA_CONF)
  set(ZV_SYSTEM_ALSA_CONF /usr/share/alsa/alsa.conf)
endif()

set(ZV_ALSA_TEST_CONF ${CMAKE_BINARY_DIR}/tests/alsa/zv_alsa_test.conf)
file(READ ${ZV_ALSA_SUPPORT_DIR}/zv_alsa_test.conf.in _zv_alsa_conf)
string(REPLACE "@ZV_ALSA_PACED_LIB@" "$<TARGET_FILE:zv_alsa_pcm_paced>" _zv_alsa_conf "${_zv_alsa_conf}")
string(REPLACE "@ZV_ALSA_CTL_LIB@" "$<TARGET_FILE:zv_alsa_ctl_empty>" _zv_alsa_conf "${_zv_alsa_conf}")
file(GENERATE OUTPUT ${ZV_ALSA_TEST_CONF} CONTENT "${_zv_alsa_conf}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZV_ALSA_SUPPORT_DIR}/zv_alsa_test.conf.in)

# Link this to use tests/support/AlsaTestEnv.hpp.
add_library(zv_alsa_test_env INTERFACE)
target_compile_definitions(zv_alsa_test_env INTERFACE
  ZV_ALSA_TEST_CONF="${ZV_ALSA_TEST_CONF}"
  ZV_SYSTEM_ALSA_CONF="${ZV_SYSTEM_ALSA_CONF}")
target_link_libraries(zv_alsa_test_env INTERFACE PkgConfig::ALSA)
add_dependencies(zv_alsa_test_env zv_alsa_ctl_empty zv_alsa_pcm_paced)
