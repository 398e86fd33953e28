# What a user installs: on Linux the menu entries, icons and documents beside the programs and a
# Debian package of it all; from the mingw build the Windows programs and a zip of them.
set(CPACK_PACKAGE_NAME checksum-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The checksum tools' authors")
set(CPACK_PACKAGE_CONTACT "Checksum tools maintainers <maintainers@checksum-tools.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "checksum tools over a file's offset range: sums, CRC-16, CRC-32")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(packaging_dir ${PROJECT_SOURCE_DIR}/packaging)

# spanscan's browser page (the one file the wasm preset builds) goes with the programs when it is given.
set(SPANSCAN_PAGE "" CACHE FILEPATH "the page the wasm preset builds (build/wasm/web/index.html), shipped as spanscan.html")

if(WIN32)
  install(FILES ${packaging_dir}/windows/readme.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
  if(SPANSCAN_PAGE)
    install(FILES ${SPANSCAN_PAGE} DESTINATION . RENAME spanscan.html)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME windows-x64)
else()
  set(docdir share/doc/${CPACK_PACKAGE_NAME})
  # Installed directories get 0755 whatever the umask, as Debian packages need them.
  set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
      OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

  # Menu entries and icons come with the dialog programs (builds without Qt have none).
  if(TARGET foldscan)
    foreach(tool foldscan wordpoly quadpoly)
      install(FILES ${packaging_dir}/linux/${tool}.desktop DESTINATION share/applications)
    endforeach()

    # The menu icon in the sizes desktops look for, drawn from the programs' own icon.
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    set(tool_icon ${PROJECT_SOURCE_DIR}/shell/res/ToolIcon.ico)
    set(icon_pngs)
    foreach(size 16 32 48 256)
      set(png ${PROJECT_BINARY_DIR}/icons/${size}/checksum-tools.png)
      add_custom_command(OUTPUT ${png}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/icons/${size}
        COMMAND Python3::Interpreter ${packaging_dir}/linux/ico-to-png.py ${tool_icon} ${size} ${png}
        DEPENDS ${packaging_dir}/linux/ico-to-png.py ${tool_icon}
        VERBATIM)
      list(APPEND icon_pngs ${png})
      install(FILES ${png} DESTINATION share/icons/hicolor/${size}x${size}/apps)
    endforeach()
    add_custom_target(menu_icons ALL DEPENDS ${icon_pngs})

    # One manual page for the three dialog programs, compressed as Debian wants; the other two names link to it.
    set(man_dir ${PROJECT_BINARY_DIR}/man)
    add_custom_command(OUTPUT ${man_dir}/foldscan.1.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${man_dir}
      COMMAND ${CMAKE_COMMAND} -E copy ${packaging_dir}/linux/dialog-tools.1 ${man_dir}/foldscan.1
      COMMAND gzip -9nf ${man_dir}/foldscan.1
      DEPENDS ${packaging_dir}/linux/dialog-tools.1
      VERBATIM)
    add_custom_target(dialog_manual ALL DEPENDS ${man_dir}/foldscan.1.gz)
    file(MAKE_DIRECTORY ${man_dir})
    file(CREATE_LINK foldscan.1.gz ${man_dir}/wordpoly.1.gz SYMBOLIC)
    file(CREATE_LINK foldscan.1.gz ${man_dir}/quadpoly.1.gz SYMBOLIC)
    install(FILES ${man_dir}/foldscan.1.gz ${man_dir}/wordpoly.1.gz ${man_dir}/quadpoly.1.gz DESTINATION share/man/man1)
  endif()

  # The licence in the machine-readable form Debian reads: the MIT text after its title and copyright line.
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
  list(SUBLIST licence_lines 4 -1 licence_lines)
  set(copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
                "Upstream-Name: ${CPACK_PACKAGE_NAME}\n\nFiles: *\nCopyright: 2026 ${CPACK_PACKAGE_VENDOR}\nLicense: Expat\n")
  foreach(line IN LISTS licence_lines)
    if(line STREQUAL "")
      string(APPEND copyright " .\n")
    else()
      string(APPEND copyright " ${line}\n")
    endif()
  endforeach()
  string(JOIN "" copyright ${copyright})
  file(WRITE ${PROJECT_BINARY_DIR}/copyright "${copyright}")

  set(CPACK_DEBIAN_PACKAGE_NAME ${CPACK_PACKAGE_NAME})
  configure_file(${packaging_dir}/linux/changelog.in ${PROJECT_BINARY_DIR}/changelog @ONLY)
  add_custom_command(OUTPUT changelog.gz
    COMMAND gzip -9nkf changelog
    DEPENDS ${PROJECT_BINARY_DIR}/changelog
    VERBATIM)
  add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz ${PROJECT_SOURCE_DIR}/README.md
          DESTINATION ${docdir})
  if(SPANSCAN_PAGE)
    install(FILES ${SPANSCAN_PAGE} DESTINATION share/spanscan RENAME spanscan.html)
  endif()

  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-ipafont-gothic, qt6-translations-l10n")
  # The extended description; the synopsis line is the summary above.
  set(CPACK_PACKAGE_DESCRIPTION
      "Three small dialog programs with Japanese texts compute over an inclusive\n"
      "hexadecimal offset range of a file and find every prefix, or in brute-force\n"
      "mode every span, whose value equals a target: foldscan (additive, subtractive\n"
      "and XOR sums at widths 1, 2 and 4 bytes), wordpoly (CRC-16, polynomial 0x1021)\n"
      "and quadpoly (CRC-32). spanscan runs the same calculations from the command\n"
      "line.")
  string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
endif()

include(CPack)
