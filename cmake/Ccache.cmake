# Compiles through ccache when it is installed, its cache where ccache keeps it (outside the
# clone). Paths are hashed relative to the clone and the build folder is not hashed, so a new
# clone, or the same sources elsewhere, finds the objects of an earlier one. Set here rather than
# by the environment, which ccache would otherwise read. A launcher the user set that is not
# ccache is kept.
find_program(VANTREL_CCACHE ccache)
find_program(VANTREL_ENV env)
if(VANTREL_CCACHE AND VANTREL_ENV)
  set(vantrel_launcher ${VANTREL_ENV} CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1
    ${VANTREL_CCACHE})
  foreach(language C CXX)
    if(NOT CMAKE_${language}_COMPILER_LAUNCHER OR CMAKE_${language}_COMPILER_LAUNCHER MATCHES
        "ccache")
      set(CMAKE_${language}_COMPILER_LAUNCHER ${vantrel_launcher})
    endif()
  endforeach()
endif()
