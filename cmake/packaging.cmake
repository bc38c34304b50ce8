# Install rules and the Debian package (CPack DEB) of the two programs. Included at the end of
# the top CMakeLists.txt, when every target exists. ./package.sh makes the release package;
# scripts/check_package.sh packs and checks any build folder.
include(GNUInstallDirs)

# The version the programs print (--version, About box) is the package's.
target_compile_definitions(qvr_terms PRIVATE QVR_PROJECT_VERSION="${PROJECT_VERSION}")

set(QVR_MAINTAINER "Korvane Semiconductors <qvr62471@korvane.example>")
set(QVR_HOMEPAGE "https://www.korvane.example/qvr62471")

# Folders readable by everyone, whatever the umask of the machine that packs.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS qvr62471-cli qvr62471-configurator RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The drawing program of `qvr62471-cli plot`, which finds it at ../lib/qvr62471 from its own
# folder; nobody runs it by hand.
install(TARGETS qvr62471-plot RUNTIME DESTINATION lib/qvr62471)
# The serial side that the command line and the Python module load to reach a real port. A
# folder of its own: a library directly in /usr/lib/<name> would get ldconfig calls in the
# package's scripts, where dpkg's own trigger does that work.
install(TARGETS qvr62471-serial LIBRARY DESTINATION lib/qvr62471/serial)

# The window looks for its artwork in ../share/qvr62471 from its own folder (resource_path.h).
install(DIRECTORY images/ DESTINATION ${CMAKE_INSTALL_DATADIR}/qvr62471/images)

set(_pkg ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
install(FILES ${_pkg}/qvr62471-configurator.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg}/example.korvane.qvr62471.configurator.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 22 24 32 48 64 128 256)
    install(FILES ${_pkg}/icons/${size}x${size}/qvr62471-configurator.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# udev reads package rules from /usr/lib/udev/rules.d (the package's prefix is /usr).
install(FILES ${_pkg}/60-qvr62471.rules DESTINATION lib/udev/rules.d)
install(FILES ${_pkg}/qvr62471-cli.bash-completion
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME qvr62471-cli)
install(FILES ${_pkg}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages and the Debian changelog get the version filled in and are compressed the way
# Debian wants them (gzip -9, no name or time stamp in the header).
find_program(QVR_GZIP gzip REQUIRED)
set(QVR_VERSION ${PROJECT_VERSION})
string(TIMESTAMP QVR_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(_gen ${CMAKE_CURRENT_BINARY_DIR}/packaging)
configure_file(${_pkg}/qvr62471-cli.1 ${_gen}/qvr62471-cli.1 @ONLY)
configure_file(${_pkg}/qvr62471-configurator.1 ${_gen}/qvr62471-configurator.1 @ONLY)
configure_file(${_pkg}/changelog.Debian.in ${_gen}/changelog.Debian @ONLY)
set(_gz)
foreach(file qvr62471-cli.1 qvr62471-configurator.1 changelog.Debian)
    add_custom_command(OUTPUT ${_gen}/${file}.gz
        COMMAND ${QVR_GZIP} -9n -c ${_gen}/${file} > ${_gen}/${file}.gz
        DEPENDS ${_gen}/${file} VERBATIM)
    list(APPEND _gz ${_gen}/${file}.gz)
endforeach()
add_custom_target(qvr_package_docs ALL DEPENDS ${_gz})
install(FILES ${_gen}/qvr62471-cli.1.gz ${_gen}/qvr62471-configurator.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# A package without a Debian revision is native: its changelog is changelog.gz.
install(FILES ${_gen}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME changelog.gz)

# The man page test reads the sources, runs both programs' --help and completes with the
# script; it needs the configurator built as well.
if(TARGET tests_packaging)
    add_dependencies(tests_packaging qvr62471-configurator)
    target_compile_definitions(tests_packaging PRIVATE
        QVR_PROJECT_VERSION_TEXT="${PROJECT_VERSION}")
endif()

# A stripped package also loses the compilers' and linkers' version notes (.comment, .note),
# as Debian's own packaging tools strip them. Runs after every program and module is installed.
find_program(QVR_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY})
install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
        file(GLOB _elf \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/qvr62471-*\"
                       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/qvr62471/qvr62471-*\"
                       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/qvr62471/serial/*.so\"
                       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/lib/python3/dist-packages/qvr62471*.so\")
        foreach(_file IN LISTS _elf)
            execute_process(COMMAND \"${QVR_OBJCOPY}\" --remove-section=.comment
                                    --remove-section=.note \"\${_file}\"
                            RESULT_VARIABLE _status)
            if(NOT _status EQUAL 0)
                message(FATAL_ERROR \"objcopy failed on \${_file}\")
            endif()
        endforeach()
    endif()")
# Why lintian's informational tags that remain are as they are.
install(FILES ${_pkg}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME qvr62471)

# --- The Debian package ---------------------------------------------------------------------
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvr62471)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Korvane Semiconductors")
set(CPACK_PACKAGE_CONTACT ${QVR_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "configurator for the QVR62471 energy-harvesting power-management chip")
# The extended description, one string per line of the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "A desktop tool and a command-line program to configure, read and monitor the"
    "QVR62471 energy-harvesting power-management chip on its evaluation kit, reached"
    "through the kit's USB-serial adapter (USB ids 0403:6001) and its SC18IM704"
    "UART-to-I2C bridge. They write the chip's 48 registers from YAML configuration"
    "files, decode every setting and measurement, monitor the power of each"
    "converter with a CSV data log, and include a simulated kit to try everything"
    "without hardware. A udev rule lets the user at the seat open the adapter"
    "without root. The Python module qvr62471 offers the same to lab scripts,"
    "notebooks and pytest.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # qvr62471_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QVR_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QVR_HOMEPAGE})
# Dependencies come from the libraries the programs link, through dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# The Python module is built for this Python version and hands data logs over as NumPy arrays.
if(TARGET qvr62471_python)
    math(EXPR _next_minor "${Python3_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS
        "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}~), python3 (<< ${Python3_VERSION_MAJOR}.${_next_minor}), python3-numpy")
endif()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
