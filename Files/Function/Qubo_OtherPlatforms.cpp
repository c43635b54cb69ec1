// Services of other platforms that exist here only so that games written for
// several platforms run: live tiles, app bars, charms and sharing, local push
// notifications, in-app purchases, and the splash service, which shows
// nothing.
#include "Files/Code/Function.h"
#include "Files/Function/Function_Families.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Function/Qubo_Functions.h"
#include "Files/Function/Qubo_Routines.h"
#include "Platform/Console.h"

namespace {

// Reads no argument, so one function can stand behind names with different argument counts. The
// script gets 0, a console line is written for each call, and the game runs on.
TESSARO_BUILTIN(F_win8_stub) {
  RValue_SetReal(result, 0.0);
  g_ReleaseConsole->Output("Windows8 functionality not supported\n");
}

TESSARO_BUILTIN(F_uwp_stub) {
  RValue_SetReal(result, 0.0);
  g_ReleaseConsole->Output("Windows UWP functionality not supported\n");
}

// Drops the notification: nothing is stored for Push_Tick to show later.
TESSARO_BUILTIN(F_push_local_notification) {
  RValue_SetReal(result, 0.0);
  g_ReleaseConsole->Output("Push notification functionality not supported on this platform\n");
}

// Prints nothing, unlike push_local_notification, and answers -1 rather than 0, so a script can
// tell it from a badge number of zero.
TESSARO_BUILTIN(F_push_unsupported) { RValue_SetReal(result, -1.0); }

// Sets no result: the call's default result stands.
TESSARO_BUILTIN(F_iap_deprecated) {
  // Goes to the debug console, where the stubs above write to the release console. The %s takes
  // the help address.
  g_DebugConsole->Output("IAP routine has been deprecated. Please see Helpdesk for more details. %s \n",
                         kIapHelpAddress);
}

// Each row ties a script name to its stub and argument count. The two families don't mirror each
// other: only uwp has notification_template_add, only win8 has the share, search and charm names,
// and appbar_add_element takes 6 arguments in one and 7 in the other, so a row can't be carried
// across by changing the prefix. Both touchscreen queries answer 0, which a script reads as no
// touchscreen.
constexpr BuiltinRow kLiveTileRows[] = {
    {"win8_livetile_tile_notification", F_win8_stub, 4},
    {"win8_livetile_tile_clear", F_win8_stub, 0},
    {"win8_livetile_badge_notification", F_win8_stub, 1},
    {"win8_livetile_badge_clear", F_win8_stub, 0},
    {"win8_livetile_queue_enable", F_win8_stub, 1},
    {"win8_appbar_enable", F_win8_stub, 1},
    {"win8_appbar_add_element", F_win8_stub, 6},
    {"win8_appbar_remove_element", F_win8_stub, 1},
    {"win8_share_image", F_win8_stub, 3},
    {"win8_share_screenshot", F_win8_stub, 2},
    {"win8_share_file", F_win8_stub, 3},
    {"win8_share_url", F_win8_stub, 3},
    {"win8_share_text", F_win8_stub, 3},
    {"win8_settingscharm_add_entry", F_win8_stub, 2},
    {"win8_settingscharm_add_html_entry", F_win8_stub, 3},
    {"win8_settingscharm_add_xaml_entry", F_win8_stub, 4},
    {"win8_settingscharm_set_xaml_property", F_win8_stub, 4},
    {"win8_settingscharm_get_xaml_property", F_win8_stub, 3},
    {"win8_settingscharm_remove_entry", F_win8_stub, 1},
    {"win8_search_enable", F_win8_stub, 1},
    {"win8_search_disable", F_win8_stub, 0},
    {"win8_search_add_suggestions", F_win8_stub, 1},
    {"win8_device_touchscreen_available", F_win8_stub, 0},
    {"win8_secondarytile_pin", F_win8_stub, 8},
    {"win8_secondarytile_delete", F_win8_stub, 1},
    {"win8_secondarytile_badge_notification", F_win8_stub, 2},
    {"win8_livetile_notification_begin", F_win8_stub, 1},
    {"win8_livetile_notification_secondary_begin", F_win8_stub, 2},
    {"win8_livetile_notification_expiry", F_win8_stub, 1},
    {"win8_livetile_notification_tag", F_win8_stub, 1},
    {"win8_livetile_notification_text_add", F_win8_stub, 1},
    {"win8_livetile_notification_image_add", F_win8_stub, 1},
    {"win8_livetile_notification_end", F_win8_stub, 0},
    {"uwp_livetile_tile_clear", F_uwp_stub, 0},
    {"uwp_livetile_badge_notification", F_uwp_stub, 1},
    {"uwp_livetile_badge_clear", F_uwp_stub, 0},
    {"uwp_livetile_queue_enable", F_uwp_stub, 1},
    {"uwp_secondarytile_pin", F_uwp_stub, 8},
    {"uwp_secondarytile_delete", F_uwp_stub, 1},
    {"uwp_secondarytile_badge_notification", F_uwp_stub, 2},
    {"uwp_secondarytile_tile_clear", F_uwp_stub, 1},
    {"uwp_secondarytile_badge_clear", F_uwp_stub, 1},
    {"uwp_livetile_notification_begin", F_uwp_stub, 1},
    {"uwp_livetile_notification_secondary_begin", F_uwp_stub, 2},
    {"uwp_livetile_notification_expiry", F_uwp_stub, 1},
    {"uwp_livetile_notification_tag", F_uwp_stub, 1},
    {"uwp_livetile_notification_text_add", F_uwp_stub, 1},
    {"uwp_livetile_notification_image_add", F_uwp_stub, 1},
    {"uwp_livetile_notification_end", F_uwp_stub, 0},
    {"uwp_livetile_notification_template_add", F_uwp_stub, 1},
    {"uwp_appbar_enable", F_uwp_stub, 1},
    {"uwp_appbar_add_element", F_uwp_stub, 7},
    {"uwp_appbar_remove_element", F_uwp_stub, 1},
    {"uwp_device_touchscreen_available", F_uwp_stub, 0},
};

// The first name prints and gives 0; the other five give -1 and print nothing. A script that walks
// the notifications until a negative answer therefore stops at the first step.
constexpr BuiltinRow kPushRows[] = {
    {"push_local_notification", F_push_local_notification, 4},
    {"push_get_first_local_notification", F_push_unsupported, 1},
    {"push_get_next_local_notification", F_push_unsupported, 1},
    {"push_cancel_local_notification", F_push_unsupported, 1},
    {"push_get_application_badge_number", F_push_unsupported, 0},
    {"push_set_application_badge_number", F_push_unsupported, 1},
};

// All the names share one handler that ignores its arguments, so queries such as iap_status and
// actions such as iap_acquire behave alike: a debug line and the default result.
constexpr BuiltinRow kIapRows[] = {
    {"iap_activate", F_iap_deprecated, 1},
    {"iap_status", F_iap_deprecated, 0},
    {"iap_acquire", F_iap_deprecated, 2},
    {"iap_consume", F_iap_deprecated, 1},
    {"iap_is_purchased", F_iap_deprecated, 1},
    {"iap_enumerate_products", F_iap_deprecated, 1},
    {"iap_restore_all", F_iap_deprecated, 0},
    {"iap_product_details", F_iap_deprecated, 2},
    {"iap_purchase_details", F_iap_deprecated, 2},
    {"iap_store_status", F_iap_deprecated, 0},
    {"iap_event_queue", F_iap_deprecated, 0},
    {"iap_product_status", F_iap_deprecated, 1},
    {"iap_is_downloaded", F_iap_deprecated, 1},
    {"iap_product_files", F_iap_deprecated, 2},
    {"iap_files_purchased", F_iap_deprecated, 0},
};

}  // namespace

// The table is passed whole, without a count, so a new row needs no change here.
void InitLiveTileFunctions() { Function_AddRows(kLiveTileRows); }

void InitPushFunctions() {
  // Written before the rows are added, so the loader's output shows this step even if adding them
  // stops the start-up.
  g_LoaderConsole->Output("InitPushFunctions...");
  Function_AddRows(kPushRows);
}

void InitIAPFunctions() { Function_AddRows(kIapRows); }

// No push stub stores a notification, so there is no work to do per frame.
void Push_Tick() {}

// The three splash calls report success at once, so a caller that checks the result goes on as
// after a shown splash. The arguments aren't looked at, so a name with no file behind it gives
// true as well.
bool Splash_ShowImage(const char*, int32_t) { return true; }
bool Splash_ShowVideo(const char*, bool) { return true; }
bool Splash_ShowText(const char*, int32_t) { return true; }
