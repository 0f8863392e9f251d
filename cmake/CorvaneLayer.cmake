# Shared build settings and the helpers that turn a folder into a library, a test or a benchmark.

set(CORVANE_WARNINGS -Wall -Wextra)
if(CORVANE_WERROR)
  # CI turns warnings into errors; a user's build with another compiler version must not fail
  # on a warning that version invents.
  list(APPEND CORVANE_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # gcc 12 reports impossible overlaps inside std::basic_string at -O2 (a known false positive
  # of -Wrestrict in its own headers); it says nothing about our code.
  list(APPEND CORVANE_WARNINGS -Wno-restrict)
endif()

add_library(corvane_options INTERFACE)
target_compile_options(corvane_options INTERFACE ${CORVANE_WARNINGS})
target_include_directories(corvane_options INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(corvane_options INTERFACE CORVANE_VERSION="${PROJECT_VERSION}")
if(CORVANE_SANITIZE STREQUAL "thread")
  # ThreadSanitizer: data races and lock-order inversions between the message threads.
  target_compile_options(corvane_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(corvane_options INTERFACE -fsanitize=thread)
elseif(CORVANE_SANITIZE)
  # float-cast-overflow is not part of "undefined": a real value from a file or a meter that
  # does not fit the integer it is cast to must stop the tests too.
  set(CORVANE_SANITIZERS address,undefined,float-cast-overflow)
  target_compile_options(corvane_options INTERFACE -fsanitize=${CORVANE_SANITIZERS}
                                                   -fno-omit-frame-pointer
                                                   -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(corvane_options INTERFACE -fsanitize=${CORVANE_SANITIZERS})
endif()

if(CORVANE_FUZZ)
  # Coverage for libFuzzer in every library, not only in the fuzz target's own file.
  target_compile_options(corvane_options INTERFACE -fsanitize=fuzzer-no-link)
endif()

# corvane_layer(<name> [QT] [DIR <folder>] [DEPS <targets...>])
# Builds every .cpp of src/<folder> (default: src/<name>) except *_main.cpp into the static
# library corvane_<name>.
function(corvane_layer name)
  cmake_parse_arguments(L "QT" "DIR" "DEPS" ${ARGN})
  if(NOT L_DIR)
    set(L_DIR ${name})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${L_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  if(NOT srcs)
    # An empty layer still links, so dependants can name it before it has code.
    set(srcs ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(corvane_${name} STATIC ${srcs})
  target_link_libraries(corvane_${name} PUBLIC corvane_options Threads::Threads ${L_DEPS})
  if(L_QT)
    target_link_libraries(corvane_${name} PUBLIC Qt6::Widgets Qt6::PrintSupport)
    set_target_properties(corvane_${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# corvane_test(<name> [DIR <folder>] LIBS <targets...> [TIMEOUT <seconds>])
# One GoogleTest executable per test folder, each test registered with CTest (120 s each unless
# TIMEOUT says otherwise).
function(corvane_test name)
  cmake_parse_arguments(T "" "DIR;TIMEOUT" "LIBS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${T_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(test_${name} ${srcs})
  target_link_libraries(test_${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(test_${name} PRIVATE
    CORVANE_TEST_DATA="${PROJECT_SOURCE_DIR}/tests/data"
    CORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # No list-valued properties here: the discovery step splits them and the test then gets
  # none of its properties. The environment (TZ, LC_ALL, QT_QPA_PLATFORM) comes from
  # scripts/test.sh.
  gtest_discover_tests(test_${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${T_TIMEOUT}
               LABELS test_${name})
endfunction()
