// The views cameras show: setting a camera up for a room rectangle, and the
// 2D camera cache that keeps the matrices of the rectangles shown lately.
// Main thread only.
#pragma once

#include <cstdint>

class CCamera;

// Makes the default camera show that room rectangle and makes it the active
// camera (surfaces call it in layer mode when one becomes or stops being the
// target).
void Room_SetupViewForCamera(float x, float y, float width, float height, float angle);
// Makes the camera show the room rectangle (x, y, w, h) turned by the angle:
// a 2D camera from the camera cache or built and stored there, any other a
// perspective view. Nothing without a camera.
void Room_SetupView(float x, float y, float width, float height, float angle, CCamera* camera);

// The 2D camera cache: copies of cameras by the rectangle and angle they
// show, stamped with the frame of their last use. Find copies a cached view
// into the camera (true on a hit); Store keeps a copy of the camera.
constexpr int CAMERA_CACHE_SIZE = 16;
bool Camera_CacheFind(float x, float y, float width, float height, float angle, CCamera* into);
void Camera_CacheStore(const CCamera* camera);
void Camera_CacheClear();
// The frame stamp of cache entry i (-1: free).
int64_t Camera_CacheStamp(int i);
