// Stats, achievements and leaderboards of the Steam user.
#pragma once

#include <cstdint>

// Declares the Steam stats surface in three groups: a start, tick and stop trio, handlers that
// receive Steam's answers, and calls that read or change stats, achievements and leaderboards.
// Leaderboard work is asynchronous, so its outcome comes back through an On... handler carrying
// the id of the call it answers.
class SteamSink;

void Steam_UserStats_Init();
void Steam_UserStats_Tick();
void Steam_UserStats_Shutdown();

// Notifications and call results, from the connection's sink.
void Steam_UserStats_OnStatsReceived(uint64_t gameId, int32_t result);
void Steam_UserStats_OnStatsStored(uint64_t gameId, int32_t result);
void Steam_UserStats_OnAchievementStored(uint64_t gameId);
// When ioFailure is true Steam delivered no result, so the arguments after it mean nothing.
// Otherwise a false found means no such board exists.
void Steam_UserStats_OnLeaderboardFound(uint64_t call, bool ioFailure, uint64_t board, bool found);
// entries is a handle, not the rows: rows 0 to count - 1 are fetched through it.
void Steam_UserStats_OnScoresDownloaded(uint64_t call, bool ioFailure, uint64_t board, uint64_t entries,
                                        int32_t count);
// success with changed false means Steam kept the player's better earlier score.
void Steam_UserStats_OnScoreUploaded(uint64_t call, bool ioFailure, bool success, uint64_t board, int32_t score,
                                     bool changed);

int32_t Steam_SetAchievement(const char* name);
int32_t Steam_GetAchievement(const char* name);
int32_t Steam_ClearAchievement(const char* name);
int32_t Steam_SetStatInt(const char* name, int32_t value);
int32_t Steam_SetStatFloat(const char* name, float value);
int32_t Steam_SetStatAvgRate(const char* name, float count, double length);
int32_t Steam_GetStatInt(const char* name);
double Steam_GetStatFloat(const char* name);
double Steam_GetStatAvgRate(const char* name);
int32_t Steam_ResetAllStats(bool achievementsToo);
int32_t Steam_StatsReady();

bool Steam_FindLeaderboard(const char* name, uint64_t* handle);
bool Steam_FindOrCreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType, uint64_t* handle);
int32_t Steam_CreateLeaderboard(const char* name, int32_t sortMethod, int32_t displayType);
int32_t Steam_DownloadScores(const char* name, int32_t dataRequest, int32_t rangeStart, int32_t rangeEnd);
int32_t Steam_UploadScoreBuffer(const char* name, int32_t score, int32_t bufferIndex, bool force);

// The Steam asynchronous event subtype.
constexpr int32_t ASYNC_SUBTYPE_STEAM = 69;
