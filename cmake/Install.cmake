# Installs the program as a Debian desktop program: the host in bin, its shared libraries and the
# module in a private folder that the host finds relative to itself, so that a copy staged under
# DESTDIR runs as well as the installed one.
include(GNUInstallDirs)

# EXPERT_PRIVATE_LIBDIR and EXPERT_MODULE_RELDIR come from desk/, whose library looks there.
set_target_properties(expert-desk PROPERTIES INSTALL_RPATH "$ORIGIN/${EXPERT_MODULE_RELDIR}")
set_target_properties(userforms expertmodule PROPERTIES INSTALL_RPATH "$ORIGIN")

install(TARGETS expert-desk RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS platform userforms LIBRARY DESTINATION ${EXPERT_PRIVATE_LIBDIR} NAMELINK_SKIP)
install(TARGETS expertmodule LIBRARY DESTINATION ${EXPERT_PRIVATE_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/desk/expert-desk.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PROJECT_SOURCE_DIR}/desk/copyright DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/expert-desk)
# The manual names its pictures as ../screenshots/, beside its own folder.
install(FILES ${EXPERT_MANUAL_FILES} DESTINATION ${EXPERT_MANUAL_DIR})
install(FILES ${EXPERT_MANUAL_PICTURES} DESTINATION ${EXPERT_PICTURES_DIR})
foreach(size 48 256)
  install(FILES ${PROJECT_SOURCE_DIR}/desk/icons/expert-desk-${size}.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME expert-desk.png)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME expert-desk)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Register of tender-evaluation experts (专家库)")
set(CPACK_PACKAGE_DESCRIPTION "Keeps each organisation's register of tender-evaluation experts, lists and prints them by specialty and draws evaluation panels; on an embedded SQLite file or a shared PostgreSQL server.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Expert register maintainers <maintainers@expert-register.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the libraries do not name: the database drivers Qt loads as plug-ins, Chinese texts and a
# font that draws them.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite, qt6-translations-l10n, fonts-wqy-microhei")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libqt6sql6-psql")
include(CPack)
