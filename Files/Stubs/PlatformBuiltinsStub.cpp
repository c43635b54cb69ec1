// Stand-in for the platform family's service built-ins: digests and Base64,
// the store, network, advertising and analytics services of other platforms,
// live tiles and runner control. Each call is a run-time error naming the
// built-in and the missing subsystem; the push-notification, in-app purchase
// and live-tile families register no built-ins.
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Qubo_Routines.h"
#include "Files/Stubs/StandIn.h"

namespace {
// The text given here is the subsystem name behind both kinds of report below: Missing for the
// three registration functions, MissingBuiltin for the script calls. Constant initialisation means
// no start-up code has to run before the first use, whatever order the static objects of other
// files are set up in.
constinit StandIn s_standIn("Platform service built-ins");
}  // namespace

// PlatformStub.cpp defines this function too, as well as InitLiveTileFunctions, so a program can
// link one of the two files but not both.
void InitPushFunctions() { s_standIn.Missing(); }
// PlatformStub.cpp has no counterpart of this one: a program that links that file in place of this
// one and calls InitIAPFunctions must get it from elsewhere.
void InitIAPFunctions() { s_standIn.Missing(); }
void InitLiveTileFunctions() { s_standIn.Missing(); }

// The reporting object is a parameter, so the macro does not depend on the name s_standIn.
// STAND_IN(s_standIn, F_md5_file) defines F_md5_file through TESSARO_BUILTIN, and its body asks
// for the running built-in's name only when a script calls it. OsStub.cpp uses the same macro
// name; the #undef after each list keeps the two definitions from meeting if the files are ever
// compiled as one unit.
#define STAND_IN(standIn, fn) \
  TESSARO_BUILTIN(fn) { standIn.MissingBuiltin(Function_RunningName()); }

// The bodies read no argument and set no result themselves, so a script that asks for a digest or
// a decoded text meets the error and not a made-up value. When one of these is built for real, its
// line must leave the list in the same change, since a program cannot hold two definitions of one
// function.
STAND_IN(s_standIn, F_base64_encode)
STAND_IN(s_standIn, F_base64_decode)
STAND_IN(s_standIn, F_md5_string_unicode)
STAND_IN(s_standIn, F_md5_string_utf8)
STAND_IN(s_standIn, F_md5_file)
STAND_IN(s_standIn, F_sha1_string_unicode)
STAND_IN(s_standIn, F_sha1_string_utf8)
STAND_IN(s_standIn, F_sha1_file)
STAND_IN(s_standIn, F_achievement_login)
STAND_IN(s_standIn, F_achievement_logout)
STAND_IN(s_standIn, F_achievement_post)
STAND_IN(s_standIn, F_achievement_post_score)
STAND_IN(s_standIn, F_achievement_available)
STAND_IN(s_standIn, F_achievement_increment)
STAND_IN(s_standIn, F_achievement_event)
STAND_IN(s_standIn, F_achievement_reset)
STAND_IN(s_standIn, F_achievement_show_achievements)
STAND_IN(s_standIn, F_achievement_show)
STAND_IN(s_standIn, F_achievement_show_leaderboards)
STAND_IN(s_standIn, F_achievement_load_friends)
STAND_IN(s_standIn, F_achievement_load_leaderboard)
STAND_IN(s_standIn, F_achievement_get_pic)
STAND_IN(s_standIn, F_achievement_get_info)
STAND_IN(s_standIn, F_achievement_load_progress)
STAND_IN(s_standIn, F_achievement_send_challenge)
STAND_IN(s_standIn, F_achievement_get_challenges)
STAND_IN(s_standIn, F_achievement_show_challenge_notifications)
STAND_IN(s_standIn, F_cloud_file_save)
STAND_IN(s_standIn, F_cloud_string_save)
STAND_IN(s_standIn, F_cloud_synchronise)
STAND_IN(s_standIn, F_Qubo_EnableAds)
STAND_IN(s_standIn, F_ads_disable)
STAND_IN(s_standIn, F_shop_leave_rating)
STAND_IN(s_standIn, F_ads_enable)
STAND_IN(s_standIn, F_ads_event)
STAND_IN(s_standIn, F_ads_event_preload)
STAND_IN(s_standIn, F_ads_get_display_width)
STAND_IN(s_standIn, F_ads_get_display_height)
STAND_IN(s_standIn, F_ads_move)
STAND_IN(s_standIn, F_ads_interstitial_available)
STAND_IN(s_standIn, F_ads_interstitial_display)
STAND_IN(s_standIn, F_ads_engagement_available)
STAND_IN(s_standIn, F_ads_engagement_launch)
STAND_IN(s_standIn, F_ads_engagement_active)
STAND_IN(s_standIn, F_ads_setup)
STAND_IN(s_standIn, F_ads_set_reward_callback)
STAND_IN(s_standIn, F_openfeint_start)
STAND_IN(s_standIn, F_achievement_map_achievement)
STAND_IN(s_standIn, F_achievement_map_leaderboard)
STAND_IN(s_standIn, F_openfeint_send_challenge)
STAND_IN(s_standIn, F_openfeint_send_invite)
STAND_IN(s_standIn, F_openfeint_send_social)
STAND_IN(s_standIn, F_openfeint_set_url)
STAND_IN(s_standIn, F_openfeint_accept_challenge)
STAND_IN(s_standIn, F_achievement_login_status)
STAND_IN(s_standIn, F_openfeint_send_result)
STAND_IN(s_standIn, F_analytics_event)
STAND_IN(s_standIn, F_analytics_event_ext)
STAND_IN(s_standIn, F_winphone_tile_title)
STAND_IN(s_standIn, F_winphone_tile_count)
STAND_IN(s_standIn, F_winphone_tile_back_title)
STAND_IN(s_standIn, F_winphone_tile_back_content)
STAND_IN(s_standIn, F_winphone_tile_back_content_wide)
STAND_IN(s_standIn, F_winphone_tile_front_image)
STAND_IN(s_standIn, F_winphone_tile_front_image_small)
STAND_IN(s_standIn, F_winphone_tile_front_image_wide)
STAND_IN(s_standIn, F_winphone_tile_back_image)
STAND_IN(s_standIn, F_winphone_tile_back_image_wide)
STAND_IN(s_standIn, F_winphone_tile_background_colour)
STAND_IN(s_standIn, F_winphone_tile_icon_image)
STAND_IN(s_standIn, F_winphone_tile_small_icon_image)
STAND_IN(s_standIn, F_winphone_tile_wide_content)
STAND_IN(s_standIn, F_winphone_tile_cycle_images)
STAND_IN(s_standIn, F_winphone_tile_small_background_image)
STAND_IN(s_standIn, F_qbg_player_run)
STAND_IN(s_standIn, F_qbg_player_restarted)
STAND_IN(s_standIn, F_qbg_player_launch_args)
STAND_IN(s_standIn, F_extension_stubfunc_real)
STAND_IN(s_standIn, F_extension_stubfunc_string)

#undef STAND_IN
