# Writes, at install time, the files made from the built program and the release date: the man
# page vellumtext.1.gz from the program's own --help and --version (help2man), and the Debian
# changelog.gz. Both are dated by SOURCE_DATE_EPOCH when it is set, so a release gives the same
# bytes each time; building and running the program never need help2man.
# Expects VELLUM_PROGRAM (the built vellumtext), VELLUM_OUTPUT (the folder to write into),
# VELLUM_MANPAGE (ON/OFF), VELLUM_MANPAGE_NAME (the NAME line's description), VELLUM_CHANGELOG_IN,
# PROJECT_VERSION and VELLUM_PACKAGE_MAINTAINER.
find_program(VELLUM_GZIP gzip)
if(NOT VELLUM_GZIP)
  message(FATAL_ERROR "Installing needs gzip")
endif()

# -n: no name or time stamp in the gzip header.
function(vellum_gzip file)
  execute_process(COMMAND ${VELLUM_GZIP} -9n -f ${file} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "gzip could not compress ${file}")
  endif()
endfunction()

if(VELLUM_MANPAGE)
  find_program(VELLUM_HELP2MAN help2man)
  if(NOT VELLUM_HELP2MAN)
    message(FATAL_ERROR "Installing the man page needs help2man (Debian: apt-get install help2man); "
                        "configure with -DVELLUM_INSTALL_MANPAGE=OFF to install without it.")
  endif()
  # The English help is the page's source: no locale may switch the program to Japanese.
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C LANG=C LANGUAGE=
            ${VELLUM_HELP2MAN} --no-info --section=1 --name=${VELLUM_MANPAGE_NAME}
            --output=${VELLUM_OUTPUT}/vellumtext.1 ${VELLUM_PROGRAM}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "help2man could not write the man page from ${VELLUM_PROGRAM}")
  endif()
  vellum_gzip(${VELLUM_OUTPUT}/vellumtext.1)
endif()

string(TIMESTAMP VELLUM_RELEASE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(${VELLUM_CHANGELOG_IN} ${VELLUM_OUTPUT}/changelog @ONLY)
vellum_gzip(${VELLUM_OUTPUT}/changelog)
