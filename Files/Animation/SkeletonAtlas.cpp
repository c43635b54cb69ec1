// Texture atlases from atlas text: pages ("name", then "key: value" lines)
// and regions (a name, then its "key: value" lines), pages separated by a
// blank line. Both the xy/size/orig/offset and the bounds/offsets forms of a
// region are read.
#include <cstdlib>
#include <cstring>

#include "Files/Animation/SkeletonRuntime.h"

namespace sk {

namespace {

// Turns atlas text into pages and regions that are looked up by name. Read walks the text line by
// line: Trim and ReadInts take each line apart, and two lambdas close the open region or page as
// soon as a line shows that it is complete. Closing a page hands it to the caller's callback,
// which can change its size, so the texture coordinates are computed again at the end. Read begins
// with Dispose, so an Atlas holds one text at a time.
std::string Trim(const char* begin, const char* end) {
  while (begin < end && (*begin == ' ' || *begin == '\t' || *begin == '\r')) ++begin;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\r')) --end;
  return std::string(begin, end);
}

// Up to four comma-separated integers of a value; the number read.
int ReadInts(const std::string& value, int* out, int max) {
  int n = 0;
  const char* p = value.c_str();
  while (n < max && *p) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    if (end == p) break;
    // The clamp keeps later sums such as x + width far inside the range of an int, whatever the
    // text holds.
    out[n++] = static_cast<int>(v < -1000000 ? -1000000 : (v > 1000000 ? 1000000 : v));
    p = end;
    while (*p == ' ' || *p == ',') ++p;
  }
  return n;
}

}  // namespace

bool Atlas::Read(const char* text, size_t length, const std::string& folder, const PageLoad& onPage,
                 std::string* error) {
  Dispose();
  const char* p = text;
  const char* const end = text + length;
  bool blank = true;       // the previous line was blank (or none)
  bool pageOpen = false;   // the current page's header lines are still coming
  AtlasRegion* region = nullptr;
  auto finishPage = [&] {
    // pageOpen makes the callback run once per page, at the first region name, blank line or end
    // of text.
    if (!pageOpen) return;
    pageOpen = false;
    AtlasPage& page = pages.back();
    if (onPage) onPage(page, folder + page.name);
  };
  auto finishRegion = [&] {
    if (!region) return;
    const AtlasPage& page = pages[static_cast<size_t>(region->page)];
    // A page whose size is not known yet counts as 1 by 1, which avoids a division by zero.
    const float w = page.width > 0 ? static_cast<float>(page.width) : 1.0f;
    const float h = page.height > 0 ? static_cast<float>(page.height) : 1.0f;
    region->u = static_cast<float>(region->x) / w;
    region->v = static_cast<float>(region->y) / h;
    // A rotated region lies on its side in the page, so its height runs along x. With x 10, y 20,
    // width 30, height 40 on a 100 by 200 page, u2 and v2 are 0.4 and 0.3 unrotated, 0.5 and 0.25
    // rotated.
    if (region->rotate) {
      region->u2 = static_cast<float>(region->x + region->height) / w;
      region->v2 = static_cast<float>(region->y + region->width) / h;
    } else {
      region->u2 = static_cast<float>(region->x + region->width) / w;
      region->v2 = static_cast<float>(region->y + region->height) / h;
    }
    if (region->originalWidth == 0) region->originalWidth = region->width;
    if (region->originalHeight == 0) region->originalHeight = region->height;
    region = nullptr;
  };
  while (p < end) {
    const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    if (!lineEnd) lineEnd = end;
    const std::string line = Trim(p, lineEnd);
    p = lineEnd < end ? lineEnd + 1 : end;
    if (line.empty()) {
      finishRegion();
      finishPage();
      blank = true;
      continue;
    }
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      finishRegion();
      // A name after a blank line, or before any page exists, starts a page; other names start a
      // region. A region therefore has a page to index.
      if (blank || pages.empty()) {
        finishPage();
        pages.emplace_back();
        pages.back().name = line;
        pageOpen = true;
      } else {
        finishPage();
        regions.emplace_back();
        // The pointer is into a vector that can move when it grows, so finishRegion has cleared
        // the old one before emplace_back.
        region = &regions.back();
        region->name = line;
        region->page = static_cast<int>(pages.size()) - 1;
      }
      blank = false;
      continue;
    }
    blank = false;
    const std::string key = Trim(line.data(), line.data() + colon);
    const std::string value = Trim(line.data() + colon + 1, line.data() + line.size());
    int v[4] = {};
    if (region) {
      if (key == "rotate") region->rotate = value == "true" || value == "90";
      else if (key == "xy" && ReadInts(value, v, 2) == 2) region->x = v[0], region->y = v[1];
      else if (key == "size" && ReadInts(value, v, 2) == 2) region->width = v[0], region->height = v[1];
      else if (key == "bounds" && ReadInts(value, v, 4) == 4)
        region->x = v[0], region->y = v[1], region->width = v[2], region->height = v[3];
      else if (key == "orig" && ReadInts(value, v, 2) == 2) region->originalWidth = v[0], region->originalHeight = v[1];
      else if (key == "offset" && ReadInts(value, v, 2) == 2)
        region->offsetX = static_cast<float>(v[0]), region->offsetY = static_cast<float>(v[1]);
      else if (key == "offsets" && ReadInts(value, v, 4) == 4) {
        region->offsetX = static_cast<float>(v[0]);
        region->offsetY = static_cast<float>(v[1]);
        region->originalWidth = v[2];
        region->originalHeight = v[3];
      }
    } else if (!pages.empty() && key == "size" && ReadInts(value, v, 2) == 2) {
      pages.back().width = v[0];
      pages.back().height = v[1];
    }
  }
  finishRegion();
  finishPage();
  // Regions were laid out before a page callback could change the page's
  // size: lay them out again over the final sizes.
  for (AtlasRegion& r : regions) {
    region = &r;
    finishRegion();
  }
  if (pages.empty()) {
    if (error) *error = "atlas holds no page";
    return false;
  }
  return true;
}

// Compares exact names in text order, so the first of several duplicates wins. The pointer is good
// until the next Read or Dispose.
const AtlasRegion* Atlas::FindRegion(const std::string& name) const {
  for (const AtlasRegion& r : regions)
    if (r.name == name) return &r;
  return nullptr;
}

// onDispose sees each page before the vectors are emptied, and a second call finds no pages left
// to give it.
void Atlas::Dispose() {
  if (onDispose)
    for (AtlasPage& page : pages) onDispose(page);
  pages.clear();
  regions.clear();
}

}  // namespace sk
