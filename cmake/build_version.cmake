# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the build's version (the commit it was built from and how) into a header, run at
# every build. The header is rewritten only when that changes, so nothing rebuilds for nothing.
# In: SOURCE_DIR, OUTPUT, BUILD_KIND.
execute_process(
  COMMAND git -C ${SOURCE_DIR} describe --always --dirty --abbrev=12
  OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
  set(commit "unknown commit")
endif()
set(content "#define QUIB_BUILD_VERSION \"${commit}, ${BUILD_KIND}\"\n")
set(existing "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} existing)
endif()
if(NOT existing STREQUAL content)
  file(WRITE ${OUTPUT} "${content}")
endif()
