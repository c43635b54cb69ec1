# The acceptance group: the built program itself (data.win beside it) on a real
# X server with a window manager (one scenario without), driven by X input and read back from the
# screen (tests/acceptance/). Needs Xvfb, openbox, xdotool, ImageMagick and the
# X utilities (tools/setup.sh installs them).
#
# The ordinary build runs the start (picture, full screen, frame rate, Escape,
# closing), the same start on an X server with no window manager, the clicks, the monitor's mode changing under full screen and the
# look (the texts inside their frames, from the upgrade card's first tiers to
# the second quote, some 45 s of play); the sanitizer build runs the clicks and
# a minute of play with sound, where any sanitizer report fails. The start
# runs alone, so that the frame rate it measures is the program's and not the
# machine's load.
if(NOT TESSARO_TESTS)
  return()
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(TESSARO_ACCEPTANCE_DRIVER ${CMAKE_SOURCE_DIR}/tests/acceptance/test_player_view.py)
if(TESSARO_SANITIZE)
  set(TESSARO_ACCEPTANCE_SCENARIOS clicks play)
else()
  set(TESSARO_ACCEPTANCE_SCENARIOS start bare clicks monitor look)
endif()

foreach(scenario ${TESSARO_ACCEPTANCE_SCENARIOS})
  add_test(NAME acceptance_${scenario}
    COMMAND ${Python3_EXECUTABLE} ${TESSARO_ACCEPTANCE_DRIVER} $<TARGET_FILE:tessaro> ${scenario})
  set_tests_properties(acceptance_${scenario} PROPERTIES LABELS acceptance TIMEOUT 180)
endforeach()
if(NOT TESSARO_SANITIZE)
  set_tests_properties(acceptance_start PROPERTIES RUN_SERIAL TRUE)
endif()

# The program under faults (ending signals in every state, no display, memory
# and file-size limits, what a killed save left): the ordinary build only, as
# an address-space limit leaves no room for the sanitizers' shadow memory.
if(NOT TESSARO_SANITIZE AND NOT TESSARO_TSAN)
  add_test(NAME acceptance_faults
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tests/acceptance/test_faults.py $<TARGET_FILE:tessaro>
            $<TARGET_FILE:tessaro_bytecode_games> ${CMAKE_BINARY_DIR}/faults)
  set_tests_properties(acceptance_faults PROPERTIES LABELS acceptance TIMEOUT 240)
endif()
