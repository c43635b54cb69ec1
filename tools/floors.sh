# The directions between the source folders and the floors of the engine's
# areas, read by the include check (tools/check_includes.sh) and the link check
# (tools/check_links.sh): a file may include, and its object may use, only
# what these tables allow. Sourced, not run.
#
# The engine is layered: Platform/ at the bottom, the Linux/ layers over it,
# the engine's areas in Files/ over both, and the program entry (Linux/Entry/)
# on top.

# A file in the first folder may include project headers from the folders that
# follow it (game/assets/ is the data file's build-time source, made with the
# tools; tools/screenshot/ is a program over the engine and the game, started
# through the game tests' driver). The longest folder that holds the file decides.
ALLOWED='
Platform/      Platform/
Linux/         Platform/ Linux/
Linux/Entry/   Platform/ Linux/ Files/
Files/         Platform/ Linux/ Files/
game/          Platform/ Files/ game/
game/assets/   tools/ game/assets/
tools/         tools/
tools/screenshot/  Platform/ Linux/ Files/ game/ tests/game/ tools/
'

# Folders a folder may not include although a rule above allows them: the
# runtime core knows nothing of rooms, instances, objects or the run loop.
DENIED='
Files/Code/    Files/Run/ Files/Room/ Files/Instance/ Files/Object/
'

# The floors of the engine's areas (the folders of Files/), from the base up,
# each area on one floor: "floor | name | areas | what the floor owns". A file
# of an area may include the areas of its own floor and of the floors below,
# and its object may use only what those define; a need that points up goes
# through a small interface or registration owned by the lower area (as the
# built-in function table does), not through an include or a definition
# placed above its declaration.
FLOORS='
1 | code core        | Code Javascript Script | values, strings, arrays and the collector; the bytecode interpreter and its errors; the script-object library; scripts
2 | data and files   | Base Buffer IO Option Support | ini files, UTF-8 and the device id; byte buffers and values in them; file access, input and web requests; the game options record; data structures and async events
3 | devices, assets  | Graphics_API Graphics Sprite Background Font Sound Animation | the graphics device layer and drawing; textures; sprites, backgrounds and fonts; audio; skeleton animation
4 | world            | Object Instance Collision Room Path TimeLine Physics Motion Particle Variable | objects and events; instances; collisions; rooms and layers; paths; timelines and sequences; physics; motion planning; particle systems; variables
5 | run loop         | Run Debug Networking Steam Extension Language Tags | the run loop and frame step, the main window, saved games; the debugger link, overlay and profiler; sockets; the store service; extensions; languages; asset tags
6 | built-in table   | Function | the built-in function table
7 | entry            | Runner | the program entry, the command line, the game file and its loading
'

export ALLOWED DENIED FLOORS
