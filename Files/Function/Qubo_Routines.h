// The routines behind the platform family's rows (the registration table is
// Qubo_Functions.cpp). Each group is defined by the subsystem that owns it;
// every group is built.
#pragma once

#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/RValue.h"

// Gives the defining sources and the registering code one shared signature for each built-in.
// TESSARO_BUILTIN followed by a semicolon declares a routine and followed by a body defines it;
// the body works with result, argc and args. An answer goes back through result, not as a C++
// return value, so a routine that never writes result leaves whatever the caller put there. The
// store and network routines read their arguments and drop them, the URL routines end at the
// desktop's opener, and F_qbg_player_run stores a request in the shared g_PlayerRun.
class CInstance;


// The pause event (Qubo_Tick.cpp) and the service calls of other platforms,
// which all answer -1 (Qubo_Functions.cpp).
TESSARO_BUILTIN(F_os_is_paused);
TESSARO_BUILTIN(F_other_platform_service);

// URL opening (Qubo_Url.cpp), system queries (Qubo_OS.cpp), the GUI layer,
// the application surface and device coordinates (Qubo_Gui.cpp). Virtual keys
// and the device mouse are declared by input (Files/IO/IO_VirtualKey.h,
// Files/IO/IO_Functions.h).
TESSARO_BUILTIN(F_url_open);
// Caps argc at 1 before taking the path of F_url_open, so extra arguments are ignored: three
// arguments pass here, while F_url_open reports "Illegal argument count" for them. A call with
// none still fails that check.
TESSARO_BUILTIN(F_url_open_ext);
TESSARO_BUILTIN(F_url_open_full);
// Sets the fixed string "localhost" and reads no argument.
TESSARO_BUILTIN(F_url_get_domain);
TESSARO_BUILTIN(F_get_timer);
TESSARO_BUILTIN(F_Qubo_GetPlatform);
TESSARO_BUILTIN(F_Qubo_GetDevice);
TESSARO_BUILTIN(F_Qubo_GetCPUDetails);
TESSARO_BUILTIN(F_os_get_config);
TESSARO_BUILTIN(F_Qubo_GetSessionKey);
TESSARO_BUILTIN(F_os_get_info);
TESSARO_BUILTIN(F_os_get_language);
TESSARO_BUILTIN(F_os_get_region);
TESSARO_BUILTIN(F_os_request_permission);
TESSARO_BUILTIN(F_os_check_permission);
TESSARO_BUILTIN(F_code_is_compiled);
TESSARO_BUILTIN(F_display_get_dpi_x);
TESSARO_BUILTIN(F_display_get_dpi_y);
TESSARO_BUILTIN(F_window_has_focus);
TESSARO_BUILTIN(F_os_is_network_connected);
TESSARO_BUILTIN(F_os_powersave_enable);
TESSARO_BUILTIN(F_os_lock_orientation);
TESSARO_BUILTIN(F_clickable_add);
TESSARO_BUILTIN(F_clickable_add_ext);
TESSARO_BUILTIN(F_clickable_change);
TESSARO_BUILTIN(F_clickable_change_ext);
TESSARO_BUILTIN(F_clickable_delete);
TESSARO_BUILTIN(F_clickable_exists);
TESSARO_BUILTIN(F_clickable_set_style);
TESSARO_BUILTIN(F_display_set_gui_size);
TESSARO_BUILTIN(F_display_get_gui_width);
TESSARO_BUILTIN(F_display_get_gui_height);
TESSARO_BUILTIN(F_display_set_gui_maximise);
TESSARO_BUILTIN(F_device_mouse_raw_x);
TESSARO_BUILTIN(F_device_mouse_raw_y);
TESSARO_BUILTIN(F_device_get_tilt_x);
TESSARO_BUILTIN(F_device_get_tilt_y);
TESSARO_BUILTIN(F_device_get_tilt_z);
TESSARO_BUILTIN(F_device_is_keypad_open);
TESSARO_BUILTIN(F_device_mouse_x_to_gui);
TESSARO_BUILTIN(F_device_mouse_y_to_gui);
TESSARO_BUILTIN(F_application_surface_draw_enable);
TESSARO_BUILTIN(F_application_get_position);
TESSARO_BUILTIN(F_application_surface_enable);
TESSARO_BUILTIN(F_application_surface_is_enabled);
// The operating-system facts behind os_version, browser_width and
// browser_height are the built-in variables' own (Files/Variable/Variable_System.h).
// The main-window and clipboard built-ins, which the miscellaneous family
// registers (Function_Window.cpp).
TESSARO_BUILTIN(F_window_handle);
TESSARO_BUILTIN(F_window_device);
TESSARO_BUILTIN(F_set_program_priority);
TESSARO_BUILTIN(F_set_application_title);
TESSARO_BUILTIN(F_clipboard_has_text);
TESSARO_BUILTIN(F_clipboard_set_text);
TESSARO_BUILTIN(F_clipboard_get_text);

// Digests and Base64, the service built-ins of other platforms' stores and
// networks, live tiles, and runner control.
TESSARO_BUILTIN(F_base64_encode);
TESSARO_BUILTIN(F_base64_decode);
TESSARO_BUILTIN(F_md5_string_unicode);
TESSARO_BUILTIN(F_md5_string_utf8);
TESSARO_BUILTIN(F_md5_file);
TESSARO_BUILTIN(F_sha1_string_unicode);
TESSARO_BUILTIN(F_sha1_string_utf8);
TESSARO_BUILTIN(F_sha1_file);
// Does nothing, and result keeps its value from before the call.
TESSARO_BUILTIN(F_achievement_login);
TESSARO_BUILTIN(F_achievement_logout);
// Needs exactly a string and a real, a check shared with F_achievement_post_score and
// F_achievement_increment. The answer is 0 whether or not the check passes.
TESSARO_BUILTIN(F_achievement_post);
TESSARO_BUILTIN(F_achievement_post_score);
// Asks Achievement_IsAvailable and answers 1 or 0, whereas F_achievement_login_status answers 0
// without asking.
TESSARO_BUILTIN(F_achievement_available);
TESSARO_BUILTIN(F_achievement_increment);
TESSARO_BUILTIN(F_achievement_event);
TESSARO_BUILTIN(F_achievement_reset);
TESSARO_BUILTIN(F_achievement_show_achievements);
TESSARO_BUILTIN(F_achievement_show);
TESSARO_BUILTIN(F_achievement_show_leaderboards);
TESSARO_BUILTIN(F_achievement_load_friends);
TESSARO_BUILTIN(F_achievement_load_leaderboard);
TESSARO_BUILTIN(F_achievement_get_pic);
TESSARO_BUILTIN(F_achievement_get_info);
TESSARO_BUILTIN(F_achievement_load_progress);
TESSARO_BUILTIN(F_achievement_send_challenge);
TESSARO_BUILTIN(F_achievement_get_challenges);
TESSARO_BUILTIN(F_achievement_show_challenge_notifications);
// Answers 0 on failure, otherwise the id that the next asynchronous request will get. The file
// must be readable, but its contents go nowhere.
TESSARO_BUILTIN(F_cloud_file_save);
TESSARO_BUILTIN(F_cloud_string_save);
TESSARO_BUILTIN(F_cloud_synchronise);
TESSARO_BUILTIN(F_Qubo_EnableAds);
TESSARO_BUILTIN(F_ads_disable);
TESSARO_BUILTIN(F_shop_leave_rating);
TESSARO_BUILTIN(F_ads_enable);
TESSARO_BUILTIN(F_ads_event);
TESSARO_BUILTIN(F_ads_event_preload);
// Answers 0 for a valid slot too; a slot outside 0 to 4 also reports an error.
TESSARO_BUILTIN(F_ads_get_display_width);
TESSARO_BUILTIN(F_ads_get_display_height);
// The slot is the third argument here, not the first.
TESSARO_BUILTIN(F_ads_move);
TESSARO_BUILTIN(F_ads_interstitial_available);
TESSARO_BUILTIN(F_ads_interstitial_display);
TESSARO_BUILTIN(F_ads_engagement_available);
TESSARO_BUILTIN(F_ads_engagement_launch);
TESSARO_BUILTIN(F_ads_engagement_active);
TESSARO_BUILTIN(F_ads_setup);
TESSARO_BUILTIN(F_ads_set_reward_callback);
TESSARO_BUILTIN(F_openfeint_start);
TESSARO_BUILTIN(F_achievement_map_achievement);
TESSARO_BUILTIN(F_achievement_map_leaderboard);
TESSARO_BUILTIN(F_openfeint_send_challenge);
TESSARO_BUILTIN(F_openfeint_send_invite);
TESSARO_BUILTIN(F_openfeint_send_social);
TESSARO_BUILTIN(F_openfeint_set_url);
TESSARO_BUILTIN(F_openfeint_accept_challenge);
TESSARO_BUILTIN(F_achievement_login_status);
TESSARO_BUILTIN(F_openfeint_send_result);
TESSARO_BUILTIN(F_analytics_event);
// Takes a name followed by string and real pairs, so name, "level", 3 is the shortest call that
// has a pair to check.
TESSARO_BUILTIN(F_analytics_event_ext);
// Answers 0 after a console line. F_winphone_tile_count and F_winphone_tile_background_colour
// print too but leave result alone.
TESSARO_BUILTIN(F_winphone_tile_title);
TESSARO_BUILTIN(F_winphone_tile_count);
TESSARO_BUILTIN(F_winphone_tile_back_title);
TESSARO_BUILTIN(F_winphone_tile_back_content);
TESSARO_BUILTIN(F_winphone_tile_back_content_wide);
TESSARO_BUILTIN(F_winphone_tile_front_image);
TESSARO_BUILTIN(F_winphone_tile_front_image_small);
TESSARO_BUILTIN(F_winphone_tile_front_image_wide);
TESSARO_BUILTIN(F_winphone_tile_back_image);
TESSARO_BUILTIN(F_winphone_tile_back_image_wide);
TESSARO_BUILTIN(F_winphone_tile_background_colour);
TESSARO_BUILTIN(F_winphone_tile_icon_image);
TESSARO_BUILTIN(F_winphone_tile_small_icon_image);
TESSARO_BUILTIN(F_winphone_tile_wide_content);
// Accepts one to nine arguments, and is the one tile routine that also reports an error.
TESSARO_BUILTIN(F_winphone_tile_cycle_images);
TESSARO_BUILTIN(F_winphone_tile_small_background_image);
TESSARO_BUILTIN(F_tsl_release_mode);
// Records the request and returns to the script; the launch does not happen inside the call.
TESSARO_BUILTIN(F_qbg_player_run);
TESSARO_BUILTIN(F_qbg_player_restarted);
// Answers the launch arguments with one trailing slash removed.
TESSARO_BUILTIN(F_qbg_player_launch_args);
TESSARO_BUILTIN(F_extension_stubfunc_real);
TESSARO_BUILTIN(F_extension_stubfunc_string);
