# Installation: the headers, the libraries, a CMake package, pkg-config
# metadata and the manual page, in a Runtime and a Development component.
include(CMakePackageConfigHelpers)

set(VINTREL_INSTALLED_TARGETS vintrel)
if(TARGET vintrel_static)
  list(APPEND VINTREL_INSTALLED_TARGETS vintrel_static)
endif()
install(TARGETS ${VINTREL_INSTALLED_TARGETS} EXPORT vintrelTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    COMPONENT Runtime NAMELINK_COMPONENT Development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development
  PUBLIC_HEADER DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)

set(VINTREL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/vintrel)
install(EXPORT vintrelTargets NAMESPACE vintrel:: DESTINATION ${VINTREL_CMAKE_DIR}
        COMPONENT Development)
# Where the cancellation cleanup needs the threads library, a static
# archive's users need it too.
set(VINTREL_CONFIG_DEPENDENCIES "")
set(VINTREL_PC_LIBS_PRIVATE "")
# On Windows the users of an archive must not import from a DLL: every
# user, where the archive is the library; where it is installed beside
# the DLL, those that link it statically, which pkg-config --static tells
# (pkgconf adds Cflags.private; other pkg-configs leave it out).
set(VINTREL_PC_CFLAGS "")
set(VINTREL_PC_CFLAGS_PRIVATE "")
if(WIN32 AND NOT BUILD_SHARED_LIBS)
  set(VINTREL_PC_CFLAGS " -DVINTREL_STATIC")
elseif(WIN32 AND TARGET vintrel_static)
  set(VINTREL_PC_CFLAGS_PRIVATE "Cflags.private: -DVINTREL_STATIC\n")
endif()
if(VINTREL_CLEANUP_NEEDS_THREADS)
  set(VINTREL_CONFIG_DEPENDENCIES "include(CMakeFindDependencyMacro)\nfind_dependency(Threads)")
  set(VINTREL_PC_LIBS_PRIVATE "Libs.private: -pthread\n")
endif()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/vintrelConfig.cmake.in
  ${PROJECT_BINARY_DIR}/vintrelConfig.cmake
  INSTALL_DESTINATION ${VINTREL_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/vintrelConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/vintrelConfig.cmake
              ${PROJECT_BINARY_DIR}/vintrelConfigVersion.cmake
        DESTINATION ${VINTREL_CMAKE_DIR} COMPONENT Development)

# The .pc file names the prefix the install uses, cmake --install --prefix
# included, so that is filled in at install time.  A staged install
# (DESTDIR) keeps it and is read through PKG_CONFIG_SYSROOT_DIR, a tree
# moved after installing through pkg-config --define-prefix.  The
# directories are absolute, so that pkg-config leaves out the system ones.
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(VINTREL_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(VINTREL_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
set(VINTREL_PC_PREFIX @VINTREL_PC_PREFIX@)   # left for the install to fill in
configure_file(${CMAKE_CURRENT_LIST_DIR}/vintrel.pc.in
  ${PROJECT_BINARY_DIR}/vintrel.pc.in @ONLY)
install(CODE "
  set(VINTREL_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file([[${PROJECT_BINARY_DIR}/vintrel.pc.in]] [[${PROJECT_BINARY_DIR}/vintrel.pc]] @ONLY)"
  COMPONENT Development)
install(FILES ${PROJECT_BINARY_DIR}/vintrel.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)

set(vintrel_pages vintrel_readline vintrel_reader vintrel_lines)
list(TRANSFORM vintrel_pages PREPEND ${PROJECT_SOURCE_DIR}/man/)
list(TRANSFORM vintrel_pages APPEND .3)
install(FILES ${vintrel_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man3 COMPONENT Development)
# The reader's routines are found under their own names too.
foreach(name IN ITEMS vintrel_init vintrel_init_memory vintrel_init_function vintrel_next
                     vintrel_release vintrel_status_text)
  install(CODE "
    set(page \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man3/${name}.3\")
    message(STATUS \"Installing: \${page}\")
    file(CREATE_LINK vintrel_reader.3 \${page} SYMBOLIC)"
    COMPONENT Development)
endforeach()
