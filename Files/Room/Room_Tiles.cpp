// CRoom: legacy tiles and tile records, background scrolling and the
// per-frame advance of animated elements.
#include <algorithm>
#include <cmath>

#include "Files/Room/Room.h"
#include "Platform/FrameTimer.h"

namespace {

// Stores and searches a room's tiles, moves its backgrounds and computes animation steps. Tiles
// sit in m_tiles, where erasing and sorting change indexes, while ids stay with their tile;
// FindTile links the two. Tiles and tile records take their ids from the same counter,
// g_LastTileId. Contains, used for the point searches, swaps the edges of a mirrored tile and
// leaves out the far edge: x 100, width 16 and xscale -1 cover 84 up to, but not including, 100.
bool Contains(const RoomTile& t, float x, float y) {
  float x1 = t.x, x2 = t.x + static_cast<float>(t.width) * t.xscale;
  float y1 = t.y, y2 = t.y + static_cast<float>(t.height) * t.yscale;
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  return x >= x1 && x < x2 && y >= y1 && y < y2;
}

}  // namespace

int32_t CRoom::AddTile(const RoomTile& tile) {
  // A full vector grows by ten places. That moves the storage, so pointers into m_tiles do not
  // survive the call.
  if (m_tiles.size() == m_tiles.capacity()) m_tiles.reserve(m_tiles.size() + 10);
  m_tiles.push_back(tile);
  // Any id already in the passed tile is overwritten.
  m_tiles.back().id = ++g_LastTileId;
  m_tileLookup = static_cast<int32_t>(m_tiles.size()) - 1;
  return m_tileLookup;
}

int32_t CRoom::AddTileData(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x,
                           float y, float depth, float xscale, float yscale, uint32_t colour) {
  // The list is copied, extended and then swapped in, so whoever shares the old list still sees it
  // unchanged. The price is a full copy for each record added.
  auto list = m_tileRecords ? std::make_shared<RoomTileRecords>(*m_tileRecords) : std::make_shared<RoomTileRecords>();
  RoomTileRecord rec;
  // Position and depth lose their fraction towards zero: -2.7 becomes -2.
  rec.x = static_cast<int32_t>(x);
  rec.y = static_cast<int32_t>(y);
  rec.background = background;
  rec.srcLeft = left;
  rec.srcTop = top;
  rec.width = width;
  rec.height = height;
  rec.depth = static_cast<int32_t>(depth);
  rec.id = ++g_LastTileId;
  rec.xscale = xscale;
  rec.yscale = yscale;
  rec.colour = colour;
  list->push_back(rec);
  m_tileRecords = std::move(list);
  return rec.id;
}

// Installs a new empty list instead of clearing the old one, which others may share.
void CRoom::ClearTileData() { m_tileRecords = std::make_shared<RoomTileRecords>(); }

int32_t CRoom::FindTile(int32_t id) {
  const int32_t n = TileCount();
  // The remembered index is only a hint. Its range and id are checked again, so deleting or
  // sorting tiles need not reset it.
  if (m_tileLookup >= 0 && m_tileLookup < n && m_tiles[m_tileLookup].id == id) return m_tileLookup;
  for (int32_t i = 0; i < n; i++) {
    if (m_tiles[i].id != id) continue;
    m_tileLookup = i;
    return i;
  }
  return -1;
}

int32_t CRoom::FindTileAt(float depth, float x, float y) const {
  // Among overlapping tiles of this depth the one with its centre nearest to the point wins.
  // Squared distances suffice for comparing, and on a tie the lower index stays.
  int32_t best = -1;
  float bestDistance = 0;
  for (int32_t i = 0; i < TileCount(); i++) {
    const RoomTile& t = m_tiles[i];
    if (t.depth != depth || !Contains(t, x, y)) continue;
    const float cx = t.x + static_cast<float>(t.width) * t.xscale * 0.5f;
    const float cy = t.y + static_cast<float>(t.height) * t.yscale * 0.5f;
    const float d = (cx - x) * (cx - x) + (cy - y) * (cy - y);
    if (best < 0 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

void CRoom::TileArray_SetLength(int32_t count) {
  if (count <= 0) {
    // clear() alone would keep the capacity, so the release of the memory is requested separately.
    m_tiles.clear();
    m_tiles.shrink_to_fit();
    return;
  }
  m_tiles.resize(static_cast<size_t>(count));
}

void CRoom::DeleteTile(int32_t index) {
  if (index < 0 || index >= TileCount()) return;
  m_tiles.erase(m_tiles.begin() + index);
  if (m_tiles.empty()) TileArray_SetLength(0);
}

void CRoom::DeleteTilesAt(float depth, float x, float y) {
  std::erase_if(m_tiles, [&](const RoomTile& t) { return t.depth == depth && Contains(t, x, y); });
  if (m_tiles.empty()) TileArray_SetLength(0);
}

void CRoom::DeleteTileLayer(float depth) {
  std::erase_if(m_tiles, [&](const RoomTile& t) { return t.depth == depth; });
  if (m_tiles.empty()) TileArray_SetLength(0);
}

void CRoom::HideTileLayer(float depth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.visible = false;
}

void CRoom::ShowTileLayer(float depth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.visible = true;
}

void CRoom::ShiftTileLayer(float depth, float dx, float dy) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) {
      t.x += dx;
      t.y += dy;
    }
}

void CRoom::SetTileLayerDepth(float depth, float newDepth) {
  for (RoomTile& t : m_tiles)
    if (t.depth == depth) t.depth = newDepth;
}

void CRoom::SortTiles() {
  // Highest depth first. The stable sort keeps tiles of equal depth in their present order.
  std::stable_sort(m_tiles.begin(), m_tiles.end(), [](const RoomTile& a, const RoomTile& b) { return a.depth > b.depth; });
}

void CRoom::ScrollBackgrounds() {
  for (RoomBackground* b : m_backgrounds) {
    b->x += b->hspeed;
    b->y += b->vspeed;
  }
}

// ---------------------------------------------------------------------------
// Animated elements

float Room_AdvanceImage(float index, float speed, int32_t speedType, double fps, int32_t frameCount) {
  // Type 1 adds the speed as it is on each call; other types count per second, so 15 at 60 fps
  // adds 0.25. With fps 0 the index does not advance.
  if (speedType == 1) index += speed;
  else if (fps != 0) index += static_cast<float>(speed / fps);
  if (frameCount > 0) {
    const float f = static_cast<float>(frameCount);
    // Wraps by one frame count at most, which suits steps shorter than a cycle: with 8 frames, 8.5
    // becomes 0.5 and -0.25 becomes 7.75.
    if (index >= f) index -= f;
    else if (index < 0) index += f;
  }
  return index;
}

float Room_AdvanceTileFrame(float frame, int64_t frameTimeMicros, double fps, int32_t framesPerTile) {
  if (frameTimeMicros == 0 || fps == 0 || framesPerTile == 0) return frame;
  // A frame time of 100000 microseconds means 10 frames a second, about 0.167 per step at 60 fps.
  // fmod copes with steps longer than a whole cycle.
  const double step = (1000000.0 / static_cast<double>(frameTimeMicros)) / fps;
  return static_cast<float>(std::fmod(static_cast<double>(frame) + step, static_cast<double>(framesPerTile)));
}

float Room_AdvanceSequenceHead(float position, float sequenceSpeed, int32_t speedType, double fps, float direction,
                               float elementSpeed) {
  // Type 0 divides the speed by fps; other types use it per call. The new position is neither
  // wrapped nor clamped here.
  const double d = speedType == 0 ? fps : 1.0;
  if (d == 0) return position;
  return position + static_cast<float>(sequenceSpeed / d) * direction * elementSpeed;
}

void Room_UpdateAnimatedElements() {
  if (!g_LayerMode || !g_RunRoom) return;
  Layers_UpdateAnimatedElements(g_RunRoom, FrameTimer_GetFPS());
}
