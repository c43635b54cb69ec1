// Workshop items: creating and updating items, queries, subscriptions,
// install and download state, and content downloads. The folders of
// installed items are opened to the file functions through the save area's
// allow-list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SteamUGCDetails;

// Start-up: the user line and the walk over the subscribed items.
void Steam_UGC_Init();
void Steam_UGC_Shutdown();

// Call results and notifications.
void Steam_UGC_OnItemCreated(uint64_t call, bool ioFailure, int32_t result, bool legal, uint64_t item);
void Steam_UGC_OnItemSubscription(uint64_t call, bool ioFailure, int32_t result, uint64_t item);
void Steam_UGC_OnContentDownloaded(uint64_t call, bool ioFailure, int32_t result, uint64_t content,
                                   const std::string& fileName);
void Steam_UGC_OnItemUpdateSubmitted(uint64_t call, bool ioFailure, int32_t result, bool legal);
void Steam_UGC_OnQueryCompleted(uint64_t call, bool ioFailure, uint64_t query, int32_t result, uint32_t numResults,
                                uint32_t totalMatching, bool cached);
void Steam_UGC_OnItemDetails(uint64_t call, bool ioFailure, const SteamUGCDetails& details, bool cached);
void Steam_UGC_OnItemSubscribed(uint32_t app, uint64_t item);
void Steam_UGC_OnItemUnsubscribed(uint32_t app, uint64_t item);
void Steam_UGC_OnItemInstalled(uint32_t app, uint64_t item);

// Adds the item details, key by key, to the map.
void Steam_UGCDetailsToMap(int32_t map, const SteamUGCDetails& details);

// Asynchronous work: each gives the request id its event carries.
int32_t Steam_UGC_CreateItem(uint32_t app, int32_t fileType);
int32_t Steam_UGC_SubmitItemUpdate(uint64_t update, const char* changeNote);
int32_t Steam_UGC_SendQuery(uint64_t query);
int32_t Steam_UGC_RequestItemDetails(uint64_t item, uint32_t maxAgeSeconds);
int32_t Steam_UGC_SubscribeItem(uint64_t item);
int32_t Steam_UGC_UnsubscribeItem(uint64_t item);
// The destination is resolved inside the save area; a name that leaves it is
// refused (-1, nothing started).
int32_t Steam_UGC_Download(uint64_t content, const char* destination);

// Query handles.
uint64_t Steam_UGC_CreateQueryAll(int32_t queryType, int32_t matchingType, uint32_t page);
uint64_t Steam_UGC_CreateQueryAllEx(int32_t queryType, int32_t matchingType, uint32_t page, uint32_t creatorApp,
                                    uint32_t consumerApp);
uint64_t Steam_UGC_CreateQueryUser(int32_t listType, int32_t matchingType, int32_t sortOrder, uint32_t page);
uint64_t Steam_UGC_CreateQueryUserEx(int32_t listType, int32_t matchingType, int32_t sortOrder, uint32_t page,
                                     uint32_t account, uint32_t creatorApp, uint32_t consumerApp);

// Item updates.
uint64_t Steam_UGC_StartItemUpdate(uint32_t app, uint64_t item);
// The folder and the file are looked for in the save area, then in the
// program folder; names that leave both are not found.
int32_t Steam_UGC_SetItemContent(uint64_t update, const char* folder);
int32_t Steam_UGC_SetItemPreview(uint64_t update, const char* file);
// No tags: 0 and nothing is set.
int32_t Steam_UGC_SetItemTags(uint64_t update, const std::vector<std::string>& tags);
// A negative map index fills nothing; gives 1.
int32_t Steam_UGC_GetItemUpdateProgress(uint64_t update, int32_t map);

// Subscribed items and their state.
int32_t Steam_UGC_NumSubscribedItems();
int32_t Steam_UGC_GetSubscribedItems(int32_t list);
int32_t Steam_UGC_GetItemInstallInfo(uint64_t item, int32_t map);
int32_t Steam_UGC_GetItemUpdateInfo(uint64_t item, int32_t map);
