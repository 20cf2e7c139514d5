# Finds what the Python package needs: Debian's /usr/bin/python3 (named explicitly, since the
# python3 first on PATH may be another interpreter without Debian's numpy, Pillow and dask), its
# headers, and pybind11. Sets FAXPAGE_HAVE_PYTHON.
if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "The Python interpreter to build for")
endif()
find_package(Python 3 QUIET COMPONENTS Interpreter Development.Module)
set(FAXPAGE_HAVE_PYTHON OFF)
if(Python_FOUND)
  set(PYBIND11_FINDPYTHON ON)
  find_package(pybind11 CONFIG QUIET)
  if(pybind11_FOUND)
    set(FAXPAGE_HAVE_PYTHON ON)
    message(STATUS "Python package: for ${Python_EXECUTABLE} ${Python_VERSION}, pybind11 ${pybind11_VERSION}")
  endif()
endif()
if(NOT FAXPAGE_HAVE_PYTHON)
  message(STATUS "Python package: not built (needs pybind11 and Python 3 headers)")
endif()
