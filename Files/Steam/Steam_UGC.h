// Workshop items: creating, subscribing and downloading content.
#pragma once

#include <cstdint>
#include <string>

void Steam_UGC_Init();
void Steam_UGC_Shutdown();
void Steam_UGC_OnItemCreated(uint64_t call, bool ioFailure, int32_t result, bool legal, uint64_t item);
void Steam_UGC_OnItemSubscription(uint64_t call, bool ioFailure, int32_t result, uint64_t item);
void Steam_UGC_OnContentDownloaded(uint64_t call, bool ioFailure, int32_t result, uint64_t content,
                                   const std::string& fileName);

int32_t Steam_UGC_CreateItem(uint32_t app, int32_t fileType);
int32_t Steam_UGC_SubscribeItem(uint64_t item);
int32_t Steam_UGC_UnsubscribeItem(uint64_t item);
int32_t Steam_UGC_NumSubscribedItems();
// The destination is resolved inside the save area; a name that leaves it is
// refused (-1, nothing started).
int32_t Steam_UGC_Download(uint64_t content, const char* destination);
