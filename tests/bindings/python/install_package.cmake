# Installs the tavrix package as a user does, offline with the system's
# setuptools, into WORK/site: pip install --no-build-isolation, from a copy
# of SOURCE in WORK/source.
file(REMOVE_RECURSE ${WORK}/site ${WORK}/source)
file(COPY ${SOURCE}/ DESTINATION ${WORK}/source  # not what an earlier build left there
  PATTERN build EXCLUDE PATTERN *.egg-info EXCLUDE PATTERN __pycache__ EXCLUDE)
set(ENV{PIP_ROOT_USER_ACTION} ignore)
execute_process(
  COMMAND ${PYTHON} -m pip install --no-build-isolation --no-index --no-deps
          --disable-pip-version-check --no-cache-dir --target ${WORK}/site ${WORK}/source
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "pip could not install the package")
endif()
foreach(file tavrix/__init__.py tavrix/raw.py tavrix/py.typed)
  if(NOT EXISTS ${WORK}/site/${file})
    message(FATAL_ERROR "the installed package lacks ${file}")
  endif()
endforeach()
