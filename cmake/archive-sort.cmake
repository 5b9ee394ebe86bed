# Run by CPack after it wrote the archives: each is written again from its
# own files, in sorted order and with the modes they are meant to have, so
# that its bytes depend neither on the order in which the file system
# listed a folder nor on the umask. The dates stay those of
# SOURCE_DATE_EPOCH; a zip's, which are local time, are taken in UTC.
set(ENV{TZ} UTC)
foreach(archive IN LISTS CPACK_PACKAGE_FILES)
  set(dir ${CPACK_TOPLEVEL_DIRECTORY}/sorted)
  file(REMOVE_RECURSE ${dir})
  file(MAKE_DIRECTORY ${dir})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar xf ${archive} WORKING_DIRECTORY ${dir}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not unpack ${archive}")
  endif()
  file(GLOB_RECURSE files RELATIVE ${dir} ${dir}/*)
  list(SORT files)
  # The modes the files are meant to have, whatever the umask of the build.
  foreach(f IN LISTS files)
    if(f MATCHES "/murvo(\\.exe)?$")
      file(CHMOD ${dir}/${f} FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                              WORLD_READ WORLD_EXECUTE)
    else()
      file(CHMOD ${dir}/${f} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
  endforeach()
  list(JOIN files "\n" list)
  file(WRITE ${dir}.list "${list}\n")
  if(archive MATCHES "\\.zip$")
    set(how cf)
    set(format --format=zip)
  else()
    set(how czf)
    set(format --format=paxr)
  endif()
  file(REMOVE ${archive})
  execute_process(COMMAND ${CMAKE_COMMAND} -E tar ${how} ${archive} ${format} --files-from=${dir}.list
                  WORKING_DIRECTORY ${dir} RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "could not write ${archive} again")
  endif()
  file(REMOVE_RECURSE ${dir} ${dir}.list)
endforeach()
