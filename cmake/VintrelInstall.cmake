# Installation: the header, the library, a CMake package, pkg-config
# metadata, the manual page, and a Debian package through CPack.
include(CMakePackageConfigHelpers)

install(TARGETS vintrel EXPORT vintrelTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

set(VINTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vintrel)
install(EXPORT vintrelTargets NAMESPACE vintrel:: DESTINATION ${VINTREL_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vintrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vintrelConfig.cmake
  INSTALL_DESTINATION ${VINTREL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vintrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vintrelConfig.cmake
              ${PROJECT_BINARY_DIR}/vintrelConfigVersion.cmake
        DESTINATION ${VINTREL_CMAKE_DIR})

# Relative to the .pc file, so that a staged or moved install still works.
file(RELATIVE_PATH VINTREL_PC_TO_PREFIX
  /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vintrel.pc.in
  ${PROJECT_BINARY_DIR}/vintrel.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/vintrel.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(FILES ${PROJECT_SOURCE_DIR}/man/vintrel_readline.3
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

set(CPACK_PACKAGE_NAME libvintrel-dev)
set(CPACK_PACKAGE_VENDOR "vintrel developers")
set(CPACK_PACKAGE_CONTACT "vintrel developers <maintainers@users.noreply.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_GENERATOR DEB)
include(CPack)
