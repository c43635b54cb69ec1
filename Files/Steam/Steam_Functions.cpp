// The steam_* built-ins: each answers its not-initialised result while Steam is
// off, else reads its registered arguments and calls one Steam operation.
#include <string>
#include <vector>

#include "Files/Code/ArgReaders.h"
#include "Files/Code/Array.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Function_Rows.h"
#include "Files/Steam/Steam_Main.h"
#include "Files/Steam/Steam_RemoteStorage.h"
#include "Files/Steam/Steam_UGC.h"
#include "Files/Steam/Steam_UserStats.h"
#include "Files/Support/Support_DsPools.h"
#include "Linux/Steam/SteamLayer.h"

namespace {

// The parameter list shared by every handler in kRows, so that their addresses fit the function
// field of BuiltinRow. The two CInstance pointers stay unnamed because no handler uses them. The
// bodies below rely on the names result, argc and args that come from here.
#define STEAM_ARGS RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args
// Only silences unused-parameter warnings; a handler that writes this may still read args
// afterwards. F_UGCGetItemUpdateProgress leaves it out because it uses argc.
#define UNUSED_ARGS (void)argc, (void)args

// Fetched anew at each use rather than cached. Handlers call it only once their off check has
// passed.
SteamBackend* Api() { return Steam_Backend(); }

// The real -1 while Steam is off.
bool Off(RValue* result) {
  // True means the answer has been written and the handler must return; false means result is
  // still untouched and the handler must go on to fill it. The three variants below keep the same
  // contract and differ only in the value they write.
  if (Steam_IsInitialised()) return false;
  RValue_SetReal(result, -1);
  return true;
}
// For handlers whose off answer is not -1: F_GetUserPersonaName and the browser, store and user
// overlay calls pass 0.
bool OffWith(RValue* result, double value) {
  if (Steam_IsInitialised()) return false;
  RValue_SetReal(result, value);
  return true;
}
// Keeps the result a string in both states, so a script can join or compare it without testing its
// type first.
bool OffText(RValue* result) {
  if (Steam_IsInitialised()) return false;
  RValue_SetString(result, "");
  return true;
}
// The same number as Off, but typed as an int64 to match what these handlers return while Steam is
// on, so the kind of the result does not change with the connection.
bool OffInt64(RValue* result) {
  if (Steam_IsInitialised()) return false;
  RValue_SetInt64(result, -1);
  return true;
}

// Connection and user.
void F_Initialised(STEAM_ARGS) {
  UNUSED_ARGS;
  // No off check here, because the state itself is the question: the off answer is 0 and not -1.
  RValue_SetReal(result, Steam_IsInitialised() ? 1 : 0);
}
void F_GetAppId(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Api()->AppId());
}
void F_GetUserSteamId(STEAM_ARGS) {
  UNUSED_ARGS;
  // A Steam ID needs all 64 bits. A real holds every integer exactly only up to 2^53 =
  // 9007199254740992, and an ID such as 76561197960265729 lies above that, so a real could name
  // another user.
  if (!OffInt64(result)) RValue_SetInt64(result, static_cast<int64_t>(Api()->UserSteamId()));
}
void F_GetUserAccountId(STEAM_ARGS) {
  UNUSED_ARGS;
  // The low 32 bits of a Steam ID are the account number: 76561197960265729 is 0x0110000100000001,
  // which gives 1. An unsigned 32-bit value fits a real exactly, so no int64 is needed, and
  // staying unsigned keeps large account numbers from turning negative.
  if (!Off(result)) RValue_SetReal(result, static_cast<uint32_t>(Api()->UserSteamId() & 0xFFFFFFFFu));
}
void F_IsUserLoggedOn(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Api()->LoggedOn() ? 1 : 0);
}
void F_GetPersonaName(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!OffText(result)) RValue_SetString(result, Api()->PersonaName().c_str());
}
void F_GetUserPersonaName(STEAM_ARGS) {
  UNUSED_ARGS;
  if (OffWith(result, 0)) return;
  // The ID arrives as a signed int64 and the cast keeps its bit pattern, so a value taken from
  // steam_get_user_steam_id passes through unchanged.
  RValue_SetReal(result, Steam_GetUserPersonaName(static_cast<uint64_t>(Arg_GetInt64(args, 0))));
}
void F_CurrentGameLanguage(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!OffText(result)) RValue_SetString(result, Api()->GameLanguage().c_str());
}
void F_AvailableLanguages(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!OffText(result)) RValue_SetString(result, Api()->AvailableLanguages().c_str());
}

// Overlay.
void F_IsOverlayEnabled(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Api()->OverlayEnabled() ? 1 : 0);
}
void F_IsOverlayActivated(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Steam_IsOverlayActivated() ? 1 : 0);
}
void F_ActivateOverlay(STEAM_ARGS) {
  UNUSED_ARGS;
  // Read before the off check, so this argument is converted even while Steam is off. The other
  // handlers read nothing until the check has passed.
  const int32_t dialog = Arg_GetInt32(args, 0);
  if (!Off(result)) RValue_SetReal(result, Steam_ActivateOverlay(dialog));
}
void F_ActivateOverlayBrowser(STEAM_ARGS) {
  UNUSED_ARGS;
  if (OffWith(result, 0)) return;
  // No outcome is taken from the backend call: the 1 below says that the request was passed on,
  // not that the overlay opened. The store and user calls work the same way.
  Api()->ActivateOverlayWebPage(Arg_GetString(args, 0));
  RValue_SetReal(result, 1);
}
void F_ActivateOverlayStore(STEAM_ARGS) {
  UNUSED_ARGS;
  if (OffWith(result, 0)) return;
  Api()->ActivateOverlayStore(static_cast<uint32_t>(Arg_GetInt32(args, 0)));
  RValue_SetReal(result, 1);
}
void F_ActivateOverlayUser(STEAM_ARGS) {
  UNUSED_ARGS;
  if (OffWith(result, 0)) return;
  // C++ leaves the order in which call arguments are evaluated open, so all but the last are read
  // into locals first. That fixes a left-to-right order of reads; the handlers below with several
  // arguments follow the same pattern.
  const char* dialog = Arg_GetString(args, 0);
  Api()->ActivateOverlayUser(dialog, static_cast<uint64_t>(Arg_GetInt64(args, 1)));
  RValue_SetReal(result, 1);
}

// Cloud files.
void F_CloudForApp(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Api()->CloudEnabledForApp() ? 1 : 0);
}
void F_CloudForAccount(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Api()->CloudEnabledForAccount() ? 1 : 0);
}
void F_QuotaTotal(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  // One backend call yields both figures, so this handler and F_QuotaFree each ask for the pair
  // and use one half. The zeros are only starting values: when Quota fails they are dropped and -1
  // is returned, which is also the answer while Steam is off.
  uint64_t total = 0, available = 0;
  RValue_SetReal(result, Api()->Quota(&total, &available) ? double(total) : -1);
}
void F_QuotaFree(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  uint64_t total = 0, available = 0;
  RValue_SetReal(result, Api()->Quota(&total, &available) ? double(available) : -1);
}
void F_FileExists(STEAM_ARGS) {
  UNUSED_ARGS;
  // Asks the remote storage module and passes its number on as it is, whereas the persisted and
  // delete handlers ask the backend directly and turn a bool into 1 or 0.
  if (!Off(result)) RValue_SetReal(result, Steam_FileExists(Arg_GetString(args, 0)));
}
void F_FilePersisted(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Api()->FilePersisted(Arg_GetString(args, 0)) ? 1 : 0);
}
void F_FileDelete(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Api()->FileDelete(Arg_GetString(args, 0)) ? 1 : 0);
}
void F_FileSize(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Api()->FileSize(Arg_GetString(args, 0)));
}
void F_FileRead(STEAM_ARGS) {
  UNUSED_ARGS;
  if (OffText(result)) return;
  std::string text;
  // The byte count is handed over with the data, so the length passed on does not depend on
  // finding a terminator. A failed read yields an empty string, the same answer as while Steam is
  // off, so the text alone does not tell a script why it is empty.
  if (Steam_FileRead(Arg_GetString(args, 0), &text))
    RValue_SetStringN(result, text.data(), static_cast<int32_t>(text.size()));
  else
    RValue_SetString(result, "");
}
void F_FileWrite(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const char* name = Arg_GetString(args, 0);
  const char* data = Arg_GetString(args, 1);
  int32_t length = Arg_GetInt32(args, 2);
  // The size runs up to the first NUL, since data is a plain C string. With "hello", a requested
  // length of 3 stays 3, while 10 and -1 both become 5. Any negative length thus writes the whole
  // text, and 0 stays a write of no bytes.
  const int32_t available = static_cast<int32_t>(std::string(data).size());
  if (length < 0 || length > available) length = available;  // never read past the text
  RValue_SetReal(result, Steam_FileWrite(name, data, length));
}
void F_FileWriteFile(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const char* cloudName = Arg_GetString(args, 0);
  RValue_SetReal(result, Steam_FileWriteFile(cloudName, Arg_GetString(args, 1)));
}
void F_FileShare(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Steam_FileShare(Arg_GetString(args, 0)));
}
void F_PublishWorkshopFile(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const char* file = Arg_GetString(args, 0);
  const char* preview = Arg_GetString(args, 1);
  const char* title = Arg_GetString(args, 2);
  RValue_SetReal(result, Steam_PublishWorkshopFile(file, preview, title, Arg_GetString(args, 3)));
}
void F_SendScreenshot(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const char* file = Arg_GetString(args, 0);
  const int32_t width = Arg_GetInt32(args, 1);
  RValue_SetReal(result, double(Steam_SendScreenshot(file, width, Arg_GetInt32(args, 2))));
}

// Screenshots.
void F_IsScreenshotRequested(STEAM_ARGS) {
  UNUSED_ARGS;
  // Asking consumes the request: the flag is cleared as it is read, so after a 1 the next call
  // gives 0 until another request arrives. Two places in a script that both ask would take
  // requests from each other. While Steam is off the flag is not touched.
  if (!Off(result)) RValue_SetReal(result, Steam_IsScreenshotRequested() ? 1 : 0);
}

// Stats and achievements.
void F_StatsReady(STEAM_ARGS) {
  UNUSED_ARGS;
  // The number comes from the stats module unchanged, as it does in the achievement and stat
  // getters and setters that follow.
  if (!Off(result)) RValue_SetReal(result, Steam_StatsReady());
}
void F_SetAchievement(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Steam_SetAchievement(Arg_GetString(args, 0)));
}
void F_GetAchievement(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Steam_GetAchievement(Arg_GetString(args, 0)));
}
void F_ClearAchievement(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Steam_ClearAchievement(Arg_GetString(args, 0)));
}
void F_SetStatInt(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const char* name = Arg_GetString(args, 0);
  RValue_SetReal(result, Steam_SetStatInt(name, Arg_GetInt32(args, 1)));
}
void F_SetStatFloat(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const char* name = Arg_GetString(args, 0);
  // Narrowed to a float, so only about seven significant digits survive: 0.1 is sent as roughly
  // 0.10000000149. A script should not expect a stat it reads back to equal exactly the real it
  // set.
  RValue_SetReal(result, Steam_SetStatFloat(name, static_cast<float>(Arg_GetReal(args, 1))));
}
void F_SetStatAvgRate(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const char* name = Arg_GetString(args, 0);
  // Only the count is narrowed to a float; the third argument goes on just as Arg_GetReal gives
  // it.
  const float count = static_cast<float>(Arg_GetReal(args, 1));
  RValue_SetReal(result, Steam_SetStatAvgRate(name, count, Arg_GetReal(args, 2)));
}
void F_GetStatInt(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Steam_GetStatInt(Arg_GetString(args, 0)));
}
void F_GetStatFloat(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Steam_GetStatFloat(Arg_GetString(args, 0)));
}
void F_GetStatAvgRate(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Steam_GetStatAvgRate(Arg_GetString(args, 0)));
}
void F_ResetAllStats(STEAM_ARGS) {
  UNUSED_ARGS;
  (void)result;
  // Nothing is written to result, on or off, so the call's default stands. The false passed here
  // is the only difference from F_ResetAllStatsAchievements, which passes true.
  if (Steam_IsInitialised()) Steam_ResetAllStats(false);
}
void F_ResetAllStatsAchievements(STEAM_ARGS) {
  UNUSED_ARGS;
  (void)result;
  if (Steam_IsInitialised()) Steam_ResetAllStats(true);
}

// Leaderboards.
void F_CreateLeaderboard(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const char* name = Arg_GetString(args, 0);
  const int32_t sort = Arg_GetInt32(args, 1);
  RValue_SetReal(result, Steam_CreateLeaderboard(name, sort, Arg_GetInt32(args, 2)));
}
// Shared body of the four upload built-ins. The two flags say which optional arguments the script
// call carries, and so where each one sits. All four end in Steam_UploadScoreBuffer, so a change
// here reaches every variant.
void Upload(RValue* result, RValue* args, bool withBuffer, bool withForce) {
  if (Off(result)) return;
  const char* name = Arg_GetString(args, 0);
  const int32_t score = Arg_GetInt32(args, 1);
  // The forms without a buffer send -1 in its place; index 2 is then either absent or the force
  // argument, and must not be read as a buffer.
  const int32_t buffer = withBuffer ? Arg_GetInt32(args, 2) : -1;
  // The force argument comes after the buffer when there is one: steam_upload_score_ext has it at
  // index 2, steam_upload_score_buffer_ext at index 3. The forms without it send false.
  const bool force = withForce ? Arg_GetBool(args, withBuffer ? 3 : 2) : false;
  RValue_SetReal(result, Steam_UploadScoreBuffer(name, score, buffer, force));
}
void F_UploadScore(STEAM_ARGS) {
  UNUSED_ARGS;
  Upload(result, args, false, false);
}
void F_UploadScoreExt(STEAM_ARGS) {
  UNUSED_ARGS;
  Upload(result, args, false, true);
}
void F_UploadScoreBuffer(STEAM_ARGS) {
  UNUSED_ARGS;
  Upload(result, args, true, false);
}
void F_UploadScoreBufferExt(STEAM_ARGS) {
  UNUSED_ARGS;
  Upload(result, args, true, true);
}
// Shared body of the three download built-ins. The callers pass 0 for a plain range, 1 for a range
// around the user and 2 for friends, the same numbering as Steam's ELeaderboardDataRequest.
void Download(RValue* result, RValue* args, int32_t dataRequest, bool withRange) {
  if (Off(result)) return;
  const char* name = Arg_GetString(args, 0);
  // The friends form is registered with a name alone, so indexes 1 and 2 must not be touched
  // there; 0 and 0 are sent in place of a range.
  const int32_t start = withRange ? Arg_GetInt32(args, 1) : 0;
  const int32_t end = withRange ? Arg_GetInt32(args, 2) : 0;
  RValue_SetReal(result, Steam_DownloadScores(name, dataRequest, start, end));
}
void F_DownloadScores(STEAM_ARGS) {
  UNUSED_ARGS;
  Download(result, args, 0, true);
}
void F_DownloadScoresAroundUser(STEAM_ARGS) {
  UNUSED_ARGS;
  // For this kind of request Steam counts the range from the user's own rank, so start and end
  // have to stay signed: -4 and 5 span four entries above the user, the user and five below.
  Download(result, args, 1, true);
}
void F_DownloadFriendsScores(STEAM_ARGS) {
  UNUSED_ARGS;
  Download(result, args, 2, false);
}

// Workshop items.
void F_UGCCreateItem(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const int32_t app = Arg_GetInt32(args, 0);
  RValue_SetReal(result, Steam_UGC_CreateItem(static_cast<uint32_t>(app), Arg_GetInt32(args, 1)));
}
void F_UGCSubscribeItem(STEAM_ARGS) {
  UNUSED_ARGS;
  // Workshop item IDs are 64-bit, so they are read as int64; an int32 read could not carry the
  // upper half. The other handlers that take an item or content ID do the same.
  if (!Off(result)) RValue_SetReal(result, Steam_UGC_SubscribeItem(static_cast<uint64_t>(Arg_GetInt64(args, 0))));
}
void F_UGCUnsubscribeItem(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result))
    RValue_SetReal(result, Steam_UGC_UnsubscribeItem(static_cast<uint64_t>(Arg_GetInt64(args, 0))));
}
void F_UGCNumSubscribedItems(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Steam_UGC_NumSubscribedItems());
}
void F_UGCDownload(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t content = static_cast<uint64_t>(Arg_GetInt64(args, 0));
  RValue_SetReal(result, Steam_UGC_Download(content, Arg_GetString(args, 1)));
}
void F_UGCGetSubscribedItems(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Off(result)) RValue_SetReal(result, Steam_UGC_GetSubscribedItems(Arg_GetInt32(args, 0)));
}
void F_UGCGetItemInstallInfo(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t item = static_cast<uint64_t>(Arg_GetInt64(args, 0));
  RValue_SetReal(result, Steam_UGC_GetItemInstallInfo(item, Arg_GetInt32(args, 1)));
}
void F_UGCGetItemUpdateInfo(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t item = static_cast<uint64_t>(Arg_GetInt64(args, 0));
  RValue_SetReal(result, Steam_UGC_GetItemUpdateInfo(item, Arg_GetInt32(args, 1)));
}
void F_UGCRequestItemDetails(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t item = static_cast<uint64_t>(Arg_GetInt64(args, 0));
  RValue_SetReal(result, Steam_UGC_RequestItemDetails(item, static_cast<uint32_t>(Arg_GetInt32(args, 1))));
}

// Item updates.
void F_UGCStartItemUpdate(STEAM_ARGS) {
  UNUSED_ARGS;
  if (!Steam_IsInitialised()) return;  // no result: the call's default stands
  const int32_t app = Arg_GetInt32(args, 0);
  const uint64_t item = static_cast<uint64_t>(Arg_GetInt64(args, 1));
  // Returned as an int64 because a real would round handles above 2^53, and the setters below
  // would then name a different update.
  RValue_SetInt64(result, static_cast<int64_t>(Steam_UGC_StartItemUpdate(static_cast<uint32_t>(app), item)));
}
// Undoes the cast made when a handle was returned, for updates and queries alike:
// 0xFFFFFFFFFFFFFFFF reaches the script as -1 and becomes the same 64 bits again here. Index 0 is
// fixed, so a built-in that uses this must take the handle as its first argument.
uint64_t Handle(RValue* args) { return static_cast<uint64_t>(Arg_GetInt64(args, 0)); }
void F_UGCSetItemTitle(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t update = Handle(args);
  // Three answers are possible: 1 when the backend accepted the title, 0 when it refused, and -1
  // from the off check. The description and visibility setters answer alike.
  RValue_SetReal(result, Api()->SetItemTitle(update, Arg_GetString(args, 1)) ? 1 : 0);
}
void F_UGCSetItemDescription(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t update = Handle(args);
  RValue_SetReal(result, Api()->SetItemDescription(update, Arg_GetString(args, 1)) ? 1 : 0);
}
void F_UGCSetItemVisibility(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t update = Handle(args);
  RValue_SetReal(result, Api()->SetItemVisibility(update, Arg_GetInt32(args, 1)) ? 1 : 0);
}
// The string elements of the array, in order; other elements are skipped and
// a value that is not an array holds no tags.
void F_UGCSetItemTags(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t update = Handle(args);
  std::vector<std::string> tags;
  // Taken straight from args because this argument is an array, not one of the strings or numbers
  // that the Arg_ calls in these handlers fetch. Index 1 relies on the registered count of 2.
  const RValue& list = args[1];
  if (list.Kind() == VALUE_ARRAY && list.pArray != nullptr) {
    const RefDynamicArrayOfRValue* array = list.pArray;
    // An array of "maps", 5 and "co-op" gives the two tags maps and co-op, so the list can be
    // shorter than m_length. Each string is copied into tags, which therefore does not depend on
    // the script's array afterwards.
    for (int32_t i = 0; i < array->m_length; ++i)
      if (array->m_items[i].Kind() == VALUE_STRING) tags.emplace_back(Value_StringOrEmpty(&array->m_items[i]));
  }
  // Reached with an empty list too, so a value that is not an array still makes the call instead
  // of ending the handler early.
  RValue_SetReal(result, Steam_UGC_SetItemTags(update, tags));
}
void F_UGCSetItemContent(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t update = Handle(args);
  // Content, preview and submit go through the UGC module rather than straight to the backend, and
  // the module's number is returned as it is, not folded into 1 or 0.
  RValue_SetReal(result, Steam_UGC_SetItemContent(update, Arg_GetString(args, 1)));
}
void F_UGCSetItemPreview(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t update = Handle(args);
  RValue_SetReal(result, Steam_UGC_SetItemPreview(update, Arg_GetString(args, 1)));
}
void F_UGCSubmitItemUpdate(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t update = Handle(args);
  RValue_SetReal(result, Steam_UGC_SubmitItemUpdate(update, Arg_GetString(args, 1)));
}
// Registered with one argument: the map index is read only when the caller
// gave it; without it no map is filled.
void F_UGCGetItemUpdateProgress(STEAM_ARGS) {
  if (Off(result)) return;
  const uint64_t update = Handle(args);
  // The argc test keeps a one-argument call from reading past its own arguments; -1 then stands
  // for the missing map.
  const int32_t map = argc >= 2 ? Arg_GetInt32(args, 1) : -1;
  RValue_SetReal(result, Steam_UGC_GetItemUpdateProgress(update, map));
}

// Queries.
void F_UGCCreateQueryUser(STEAM_ARGS) {
  UNUSED_ARGS;
  if (OffInt64(result)) return;
  const int32_t list = Arg_GetInt32(args, 0);
  const int32_t matching = Arg_GetInt32(args, 1);
  const int32_t sort = Arg_GetInt32(args, 2);
  const uint32_t page = static_cast<uint32_t>(Arg_GetInt32(args, 3));
  // The int64 keeps all bits of the handle, which the query settings and steam_ugc_send_query take
  // as their first argument. A script creates the query, then applies its settings, then sends it,
  // since Steam takes the settings into account when the query is sent.
  RValue_SetInt64(result, static_cast<int64_t>(Steam_UGC_CreateQueryUser(list, matching, sort, page)));
}
void F_UGCCreateQueryUserEx(STEAM_ARGS) {
  UNUSED_ARGS;
  if (OffInt64(result)) return;
  const int32_t list = Arg_GetInt32(args, 0);
  const int32_t matching = Arg_GetInt32(args, 1);
  const int32_t sort = Arg_GetInt32(args, 2);
  const uint32_t page = static_cast<uint32_t>(Arg_GetInt32(args, 3));
  // Indexes 0 to 3 are the same as in the plain form; the account and the two app IDs are added
  // after them, so scripts can move from one form to the other by appending arguments.
  const uint32_t account = static_cast<uint32_t>(Arg_GetInt32(args, 4));
  const uint32_t creator = static_cast<uint32_t>(Arg_GetInt32(args, 5));
  const uint32_t consumer = static_cast<uint32_t>(Arg_GetInt32(args, 6));
  RValue_SetInt64(result, static_cast<int64_t>(
                              Steam_UGC_CreateQueryUserEx(list, matching, sort, page, account, creator, consumer)));
}
void F_UGCCreateQueryAll(STEAM_ARGS) {
  UNUSED_ARGS;
  if (OffInt64(result)) return;
  const int32_t type = Arg_GetInt32(args, 0);
  const int32_t matching = Arg_GetInt32(args, 1);
  const uint32_t page = static_cast<uint32_t>(Arg_GetInt32(args, 2));
  RValue_SetInt64(result, static_cast<int64_t>(Steam_UGC_CreateQueryAll(type, matching, page)));
}
void F_UGCCreateQueryAllEx(STEAM_ARGS) {
  UNUSED_ARGS;
  if (OffInt64(result)) return;
  const int32_t type = Arg_GetInt32(args, 0);
  const int32_t matching = Arg_GetInt32(args, 1);
  const uint32_t page = static_cast<uint32_t>(Arg_GetInt32(args, 2));
  // The app IDs sit at 3 and 4 here, not at 5 and 6 as in F_UGCCreateQueryUserEx, because this
  // form has no sort and no account argument.
  const uint32_t creator = static_cast<uint32_t>(Arg_GetInt32(args, 3));
  const uint32_t consumer = static_cast<uint32_t>(Arg_GetInt32(args, 4));
  RValue_SetInt64(result, static_cast<int64_t>(Steam_UGC_CreateQueryAllEx(type, matching, page, creator, consumer)));
}
// The query settings: (query handle, value), 1 when the API accepted it.
template <bool (SteamBackend::*Set)(uint64_t, const char*)>
void F_UGCQueryText(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t query = Handle(args);
  // Set is a template argument, so each instantiation is a plain function of its own whose address
  // fits kRows. The setter's signature decides the template: one taking a bool belongs in
  // F_UGCQueryFlag, one taking a uint32_t in F_UGCQueryNumber.
  RValue_SetReal(result, (Api()->*Set)(query, Arg_GetString(args, 1)) ? 1 : 0);
}
// The flag is read as an integer and any nonzero value turns the setting on: 1, 2 and -1 are all
// true, and only 0 is false.
template <bool (SteamBackend::*Set)(uint64_t, bool)>
void F_UGCQueryFlag(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t query = Handle(args);
  RValue_SetReal(result, (Api()->*Set)(query, Arg_GetInt32(args, 1) != 0) ? 1 : 0);
}
// For settings that carry an amount. SetAllowCachedResponse belongs here despite its name, since
// it takes a number and not an on/off flag.
template <bool (SteamBackend::*Set)(uint64_t, uint32_t)>
void F_UGCQueryNumber(STEAM_ARGS) {
  UNUSED_ARGS;
  if (Off(result)) return;
  const uint64_t query = Handle(args);
  RValue_SetReal(result, (Api()->*Set)(query, static_cast<uint32_t>(Arg_GetInt32(args, 1))) ? 1 : 0);
}
void F_UGCSendQuery(STEAM_ARGS) {
  UNUSED_ARGS;
  // The number returned here is not the query's outcome. That arrives later, when Steam_Update
  // runs the callbacks and the sink gets OnQueryCompleted.
  if (!Off(result)) RValue_SetReal(result, Steam_UGC_SendQuery(Handle(args)));
}

// Each row ties a script name to its handler and the argument count it is registered with. Except
// for F_UGCGetItemUpdateProgress, handlers index args without looking at argc, so the count must
// cover the highest index read: F_UGCCreateQueryUserEx reads up to index 6 and needs 7.
constexpr BuiltinRow kRows[] = {
    {"steam_initialised", &F_Initialised, 0},
    {"steam_get_app_id", &F_GetAppId, 0},
    {"steam_get_user_steam_id", &F_GetUserSteamId, 0},
    {"steam_get_user_account_id", &F_GetUserAccountId, 0},
    {"steam_is_user_logged_on", &F_IsUserLoggedOn, 0},
    {"steam_get_persona_name", &F_GetPersonaName, 0},
    {"steam_get_user_persona_name", &F_GetUserPersonaName, 1},
    {"steam_current_game_language", &F_CurrentGameLanguage, 1},
    {"steam_available_languages", &F_AvailableLanguages, 1},
    {"steam_is_overlay_enabled", &F_IsOverlayEnabled, 0},
    {"steam_is_overlay_activated", &F_IsOverlayActivated, 0},
    {"steam_activate_overlay", &F_ActivateOverlay, 1},
    {"steam_activate_overlay_browser", &F_ActivateOverlayBrowser, 1},
    {"steam_activate_overlay_store", &F_ActivateOverlayStore, 1},
    {"steam_activate_overlay_user", &F_ActivateOverlayUser, 2},
    {"steam_is_cloud_enabled_for_app", &F_CloudForApp, 0},
    {"steam_is_cloud_enabled_for_account", &F_CloudForAccount, 0},
    {"steam_get_quota_total", &F_QuotaTotal, 0},
    {"steam_get_quota_free", &F_QuotaFree, 0},
    {"steam_file_exists", &F_FileExists, 1},
    {"steam_file_persisted", &F_FilePersisted, 1},
    {"steam_file_delete", &F_FileDelete, 1},
    {"steam_file_size", &F_FileSize, 1},
    {"steam_file_share", &F_FileShare, 1},
    {"steam_file_read", &F_FileRead, 1},
    {"steam_file_write", &F_FileWrite, 3},
    {"steam_file_write_file", &F_FileWriteFile, 2},
    {"steam_publish_workshop_file", &F_PublishWorkshopFile, 4},
    {"steam_is_screenshot_requested", &F_IsScreenshotRequested, 0},
    {"steam_send_screenshot", &F_SendScreenshot, 3},
    {"steam_stats_ready", &F_StatsReady, 0},
    {"steam_set_achievement", &F_SetAchievement, 1},
    {"steam_get_achievement", &F_GetAchievement, 1},
    {"steam_clear_achievement", &F_ClearAchievement, 1},
    {"steam_set_stat_int", &F_SetStatInt, 2},
    {"steam_set_stat_float", &F_SetStatFloat, 2},
    {"steam_set_stat_avg_rate", &F_SetStatAvgRate, 3},
    {"steam_get_stat_int", &F_GetStatInt, 1},
    {"steam_get_stat_float", &F_GetStatFloat, 1},
    {"steam_get_stat_avg_rate", &F_GetStatAvgRate, 1},
    {"steam_reset_all_stats", &F_ResetAllStats, 0},
    {"steam_reset_all_stats_achievements", &F_ResetAllStatsAchievements, 0},
    {"steam_create_leaderboard", &F_CreateLeaderboard, 3},
    {"steam_upload_score", &F_UploadScore, 2},
    {"steam_upload_score_ext", &F_UploadScoreExt, 3},
    {"steam_upload_score_buffer", &F_UploadScoreBuffer, 3},
    {"steam_upload_score_buffer_ext", &F_UploadScoreBufferExt, 4},
    {"steam_download_scores", &F_DownloadScores, 3},
    {"steam_download_scores_around_user", &F_DownloadScoresAroundUser, 3},
    {"steam_download_friends_scores", &F_DownloadFriendsScores, 1},
    {"steam_ugc_create_item", &F_UGCCreateItem, 2},
    {"steam_ugc_start_item_update", &F_UGCStartItemUpdate, 2},
    {"steam_ugc_set_item_title", &F_UGCSetItemTitle, 2},
    {"steam_ugc_set_item_description", &F_UGCSetItemDescription, 2},
    {"steam_ugc_set_item_visibility", &F_UGCSetItemVisibility, 2},
    {"steam_ugc_set_item_tags", &F_UGCSetItemTags, 2},
    {"steam_ugc_set_item_content", &F_UGCSetItemContent, 2},
    {"steam_ugc_set_item_preview", &F_UGCSetItemPreview, 2},
    {"steam_ugc_submit_item_update", &F_UGCSubmitItemUpdate, 2},
    {"steam_ugc_get_item_update_progress", &F_UGCGetItemUpdateProgress, 1},
    {"steam_ugc_subscribe_item", &F_UGCSubscribeItem, 1},
    {"steam_ugc_unsubscribe_item", &F_UGCUnsubscribeItem, 1},
    {"steam_ugc_num_subscribed_items", &F_UGCNumSubscribedItems, 0},
    {"steam_ugc_get_subscribed_items", &F_UGCGetSubscribedItems, 1},
    {"steam_ugc_get_item_install_info", &F_UGCGetItemInstallInfo, 2},
    {"steam_ugc_get_item_update_info", &F_UGCGetItemUpdateInfo, 2},
    {"steam_ugc_request_item_details", &F_UGCRequestItemDetails, 2},
    {"steam_ugc_download", &F_UGCDownload, 2},
    {"steam_ugc_create_query_user", &F_UGCCreateQueryUser, 4},
    {"steam_ugc_create_query_user_ex", &F_UGCCreateQueryUserEx, 7},
    {"steam_ugc_create_query_all", &F_UGCCreateQueryAll, 3},
    {"steam_ugc_create_query_all_ex", &F_UGCCreateQueryAllEx, 5},
    {"steam_ugc_query_add_required_tag", &F_UGCQueryText<&SteamBackend::AddRequiredTag>, 2},
    {"steam_ugc_query_add_excluded_tag", &F_UGCQueryText<&SteamBackend::AddExcludedTag>, 2},
    {"steam_ugc_query_set_search_text", &F_UGCQueryText<&SteamBackend::SetSearchText>, 2},
    {"steam_ugc_query_set_cloud_filename_filter", &F_UGCQueryText<&SteamBackend::SetCloudFileNameFilter>, 2},
    {"steam_ugc_query_set_match_any_tag", &F_UGCQueryFlag<&SteamBackend::SetMatchAnyTag>, 2},
    {"steam_ugc_query_set_return_long_description", &F_UGCQueryFlag<&SteamBackend::SetReturnLongDescription>, 2},
    {"steam_ugc_query_set_return_total_only", &F_UGCQueryFlag<&SteamBackend::SetReturnTotalOnly>, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", &F_UGCQueryNumber<&SteamBackend::SetRankedByTrendDays>, 2},
    {"steam_ugc_query_set_allow_cached_response", &F_UGCQueryNumber<&SteamBackend::SetAllowCachedResponse>, 2},
    {"steam_ugc_send_query", &F_UGCSendQuery, 1},
};
// Stops the build when a row is lost or added by accident; a deliberate change to the table must
// change this number too.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == 82);

}  // namespace

// The rows are added whatever became of the connection attempt. That works because handlers test
// the state at each call, not at registration, so scripts can use the steam_* names without Steam
// and get the off answers.
void InitSteamFunctions() {
  Steam_Init();
  Function_AddRows(kRows);
}
