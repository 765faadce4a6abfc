# Helpers shared by every folder: a library is the .cpp files of its folder, so folders
# can grow without touching each other's build files.

# Reading Qt's and gtest's headers is much of a file's compile time: a target of a few
# files reads them once into a precompiled header. The compilers refuse a header built
# with other macros or flags, and the Qt modules linked bring macros of their own: targets
# share one only where their flags and macros all agree. QdW's engine has a field named
# "slots", which Qt's keywords would swallow, so its windows take no Qt header here.
set(SUITE_PCH_STD <algorithm> <array> <cmath> <cstdint> <cstring> <filesystem> <fstream>
    <functional> <map> <memory> <string> <string_view> <vector>)
set(SUITE_PCH_WIDGETS <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QFileDialog>
    <QHBoxLayout> <QKeyEvent> <QLabel> <QLineEdit> <QMenu> <QMenuBar> <QMouseEvent> <QPainter>
    <QPushButton> <QScrollBar> <QTimer> <QToolButton> <QVBoxLayout> <QWidget>)

# kind: std (libraries), widgets (Kv's window libraries), test or test_widgets (Kv's
# window tests).
function(_suite_pch target kind srcs)
  list(LENGTH srcs count)
  if(SUITE_FUZZ OR CMAKE_DISABLE_PRECOMPILE_HEADERS OR count LESS 3)
    return()
  endif()
  set(headers ${SUITE_PCH_STD})
  if(kind MATCHES "^test")
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(kind MATCHES "widgets$")
    list(APPEND headers ${SUITE_PCH_WIDGETS})
  endif()
  if(kind STREQUAL "test_widgets")
    list(APPEND headers <QTest>)
  endif()
  set_property(TARGET ${target} PROPERTY SUITE_PCH_HEADERS ${headers})
  # Once the folder is read, the target's links are known; Qt's targets found in a folder
  # are seen only there.
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _suite_pch_share [[${target}]])")
endfunction()

# What a target's compile lines hold besides its sources and include folders: its own
# settings and those of everything it links, as written (generator expressions unread).
function(_suite_flag_key target out)
  set(key)
  foreach(p TYPE COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FLAGS COMPILE_FEATURES CXX_STANDARD
            CXX_EXTENSIONS CXX_VISIBILITY_PRESET VISIBILITY_INLINES_HIDDEN POSITION_INDEPENDENT_CODE
            SUITE_PCH_HEADERS)
    get_target_property(v ${target} ${p})
    list(APPEND key "${p}=${v}")
  endforeach()
  get_target_property(todo ${target} LINK_LIBRARIES)
  set(seen)
  set(found)
  while(todo)
    list(POP_FRONT todo t)
    # A static library's own links ($<LINK_ONLY:...>) and library files bring nothing to
    # compile lines; a name that is no target yet might, and so counts as written.
    if(t IN_LIST seen OR t MATCHES "^(\\$<LINK_ONLY:|/|-)")
      continue()
    endif()
    if(NOT TARGET ${t})
      list(APPEND found "link=${t}")
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(real ${t} ALIASED_TARGET)
    if(real)
      list(APPEND todo ${real})
      continue()
    endif()
    foreach(p INTERFACE_COMPILE_DEFINITIONS INTERFACE_COMPILE_OPTIONS INTERFACE_COMPILE_FEATURES
              INTERFACE_POSITION_INDEPENDENT_CODE)
      get_target_property(v ${t} ${p})
      if(v)
        list(APPEND found "${p}=${v}")
      endif()
    endforeach()
    get_target_property(next ${t} INTERFACE_LINK_LIBRARIES)
    if(next)
      list(APPEND todo ${next})
    endif()
  endwhile()
  list(REMOVE_DUPLICATES found)
  list(SORT found)
  string(SHA1 hash "${key};${found}")
  set(${out} ${hash} PARENT_SCOPE)
endfunction()

# The first target of each kind of compile line builds the header, the others reuse it.
function(_suite_pch_share target)
  _suite_flag_key(${target} key)
  get_property(donor GLOBAL PROPERTY SUITE_PCH_DONOR_${key})
  if(donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  else()
    set_property(GLOBAL PROPERTY SUITE_PCH_DONOR_${key} ${target})
    get_target_property(headers ${target} SUITE_PCH_HEADERS)
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

# moc reruns only for the headers it saw last time: one that arrives later (a merge
# brings one) would go unmocced and the link fail. A changed header list drops the stamp.
function(_suite_moc_on_new_headers target hdrs)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.txt)
  set(old_list)
  if(EXISTS ${list_file})
    file(READ ${list_file} old_list)
  endif()
  if(NOT old_list STREQUAL "${hdrs}")
    file(WRITE ${list_file} "${hdrs}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# suite_library(<target> [QT <Qt components>] [DEPS <targets>] [CONCERNS <sub-folders>])
# The folder's *.cpp, and those of the sub-folders named as CONCERNS, become <target>;
# its ui/*.cpp become <target>_ui (Qt Widgets), which links <target>.
# Where unity builds put a target's files together, a file-scope "using namespace" of a
# file's private parts would reach the files after it: such files are batched only with
# files that use the same private parts. The suite's own top namespaces are used the same
# way by every file of a target. Batches are laid when the folder is read to its end, so
# that the files it keeps out of batches, or gives flags of their own, count in none.
function(_suite_unity_isolate target)
  if(CMAKE_UNITY_BUILD)
    # A deferred call reads its arguments when it runs: the name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _suite_unity_groups [[${target}]])")
  endif()
endfunction()

function(_suite_unity_groups target)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(size ${target} UNITY_BUILD_BATCH_SIZE)
  if(NOT size)
    set(size 100000)
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  set(keys)
  foreach(src ${srcs})
    if(NOT src MATCHES "\\.cpp$")
      continue()
    endif()
    set(own OFF)
    foreach(p SKIP_UNITY_BUILD_INCLUSION COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS
              INCLUDE_DIRECTORIES)
      get_source_file_property(v ${src} ${p})
      if(v)
        set(own ON)
      endif()
    endforeach()
    if(own)
      continue()
    endif()
    file(STRINGS ${src} directives REGEX "^using namespace ")
    list(FILTER directives EXCLUDE REGEX "^using namespace (kv|qdw|qdlib|platform);")
    list(REMOVE_DUPLICATES directives)
    list(SORT directives)
    string(MAKE_C_IDENTIFIER "b${directives}" key)
    if(NOT key IN_LIST keys)
      list(APPEND keys ${key})
      set(count_${key} 0)
    endif()
    math(EXPR batch "${count_${key}} / ${size}")
    math(EXPR count_${key} "${count_${key}} + 1")
    set_source_files_properties(${src} PROPERTIES UNITY_GROUP ${key}_${batch})
  endforeach()
endfunction()

function(suite_library target)
  cmake_parse_arguments(ARG "" "" "QT;DEPS;UI_DEPS;CONCERNS" ${ARGN})
  # Layers that have no code yet are skipped, so a folder can name all the layers below it.
  set(deps)
  foreach(d ${ARG_DEPS})
    if(TARGET ${d} OR d MATCHES "::")
      list(APPEND deps ${d})
    endif()
  endforeach()
  set(ARG_DEPS ${deps})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(c ${ARG_CONCERNS})
    file(GLOB csrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${c}/*.cpp)
    file(GLOB chdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${c}/*.h)
    list(APPEND srcs ${csrcs})
    list(APPEND hdrs ${chdrs})
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs} ${hdrs})
    _suite_unity_isolate(${target})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    _suite_pch(${target} std "${srcs}")
    foreach(c ${ARG_QT})
      target_link_libraries(${target} PUBLIC Qt6::${c})
    endforeach()
    if(ARG_QT)
      set_target_properties(${target} PROPERTIES AUTOMOC ON)
      _suite_moc_on_new_headers(${target} "${hdrs}")
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
  file(GLOB ui_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp)
  file(GLOB ui_hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  if(ui_srcs)
    add_library(${target}_ui STATIC ${ui_srcs} ${ui_hdrs})
    _suite_unity_isolate(${target}_ui)
    target_link_libraries(${target}_ui PUBLIC ${target} Qt6::Widgets Qt6::Gui ${ARG_UI_DEPS})
    set_target_properties(${target}_ui PROPERTIES AUTOMOC ON)
    _suite_moc_on_new_headers(${target}_ui "${ui_hdrs}")
    if(target MATCHES "^kv_")
      _suite_pch(${target}_ui widgets "${ui_srcs}")
    else()
      _suite_pch(${target}_ui std "${ui_srcs}")
    endif()
  endif()
endfunction()

# suite_tests(<name> LIBS <targets>)
# tests/<folder>/*.cpp become test_<name>; tests/<folder>/ui/*.cpp become test_<name>_ui,
# run on Qt's offscreen platform.
function(suite_tests name)
  cmake_parse_arguments(ARG "" "" "LIBS;UI_LIBS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(srcs)
    _suite_test_exe(test_${name} "${srcs}" "${ARG_LIBS};suite_testmain")
  endif()
  file(GLOB ui_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp)
  if(ui_srcs)
    _suite_test_exe(test_${name}_ui "${ui_srcs}" "${ARG_LIBS};${ARG_UI_LIBS};Qt6::Widgets;suite_testmain_ui")
  endif()
endfunction()

function(_suite_test_exe exe srcs libs)
  add_executable(${exe} ${srcs})
  _suite_unity_isolate(${exe})
  target_link_libraries(${exe} PRIVATE ${libs} suite_testsupport GTest::gtest GTest::gmock)
  set_target_properties(${exe} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-bin
                                          AUTOMOC ON)
  # Every suite runs as a process of its own: a position-dependent program starts without
  # the million relocations that the sanitizers' tables cost a position-independent one.
  target_link_options(${exe} PRIVATE -no-pie)
  # The tests' own code needs no optimising, only the code under test does: unoptimised,
  # a test file compiles in two thirds of the time and the sanitizers still check it.
  target_compile_options(${exe} PRIVATE $<$<CONFIG:Debug>:-O0>)
  if(exe MATCHES "^test_kv_.*_ui$")
    _suite_pch(${exe} test_widgets "${srcs}")
  else()
    _suite_pch(${exe} test "${srcs}")
  endif()
  add_dependencies(${exe} suite_data)
  # ctest lists the program's suites when it runs (cmake/SuiteTestList.cmake).
  set(suites_file ${CMAKE_CURRENT_BINARY_DIR}/${exe}_suites.cmake)
  file(GENERATE OUTPUT ${suites_file} CONTENT
"include(\"${PROJECT_SOURCE_DIR}/cmake/SuiteTestList.cmake\")
suite_register_suites(\"$<TARGET_FILE:${exe}>\" \"${CMAKE_CURRENT_BINARY_DIR}\")
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${suites_file})
endfunction()

# suite_data(<source> <output file name> RECORDS|TEXT)
# Turns a UTF-8 source in data/ into its Windows-1251 file in the program folder.
function(suite_data source output kind)
  set(out ${SUITE_BIN_DIR}/${output})
  add_custom_command(OUTPUT ${out}
    COMMAND databuild ${kind} ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${out}
    DEPENDS databuild ${CMAKE_CURRENT_SOURCE_DIR}/${source}
    COMMENT "data ${output}" VERBATIM)
  string(MAKE_C_IDENTIFIER "data_${output}" tgt)
  add_custom_target(${tgt} DEPENDS ${out})
  set_property(GLOBAL APPEND PROPERTY SUITE_DATA_TARGETS ${tgt})
endfunction()
