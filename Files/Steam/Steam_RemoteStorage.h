// Cloud files, publishing to the workshop, screenshots, the overlay and the
// user's names.
#pragma once

#include <cstdint>
#include <string>

void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
// Answers from Steam; a call id that is not waited for is ignored.
void Steam_RemoteStorage_OnFileShared(uint64_t call, bool ioFailure, int32_t result);
void Steam_RemoteStorage_OnWorkshopFilePublished(uint64_t call, bool ioFailure, int32_t result);

int32_t Steam_FileExists(const char* name);
int32_t Steam_FilePersisted(const char* name);
int32_t Steam_FileDelete(const char* name);
int32_t Steam_FileSize(const char* name);
// False when there is no text.
bool Steam_FileRead(const char* name, std::string* text);
int32_t Steam_FileWrite(const char* name, const void* data, int32_t length);
int32_t Steam_FileWriteFile(const char* cloudName, const char* localName);
// Gives 1 once the upload is asked for; its outcome goes to the console.
int32_t Steam_FileShare(const char* name);
// One publish runs at a time; a second gives 0.
int32_t Steam_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description);

// Gives -1 when no such local file is found.
int64_t Steam_SendScreenshot(const char* file, int32_t width, int32_t height);
void Steam_OverlayNotification(bool active);
int32_t Steam_ActivateOverlay(int32_t dialog);
// Gives the request id that the persona name event carries.
int32_t Steam_GetUserPersonaName(uint64_t user);
