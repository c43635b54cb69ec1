// Animation curves: the curve, channel and point classes with their script
// properties, the curve table, and the "ACRV" chunk reader.
#include "Files/TimeLine/AnimCurve.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/ArgReaders.h"
#include "Files/Code/Error.h"
#include "Files/Code/GC.h"
#include "Files/Code/RefString.h"
#include "Platform/GameData.h"
#include "Files/TimeLine/Sequence_Main.h"
#include "Platform/MemoryManager.h"
#include "Platform/TextUtils.h"

// The one curve table. A curve's slot is its index for scripts and lookups, so slots are never
// shifted to close a gap: an emptied slot stays null until it is used again.
CAnimCurveManager g_AnimCurveManager;

namespace {

// The runtime hands the object over as a CInstance pointer, so it is first turned back into the
// base class and then into the real type. T must be the class whose accessor is running, as
// nothing checks it here.
template <class T>
T* Context(CInstance* self) {
  return static_cast<T*>(reinterpret_cast<QBObjectBase*>(self));
}

// Reads an array property: all elements without an index, else element i.
template <class T>
void GetObjectList(RValue& result, T* const* items, int32_t count, int32_t index) {
  if (index == ARRAY_NO_INDEX) {
    // The array is passed on as an array of base pointers without converting the entries, which
    // requires QBObjectBase to sit at the start of T.
    Sequence_MakeObjectArray(&result, reinterpret_cast<QBObjectBase* const*>(items), count);
    return;
  }
  // An index out of range is reported and leaves the result untouched.
  if (index < 0 || index >= count) {
    Error_Report("Trying to access entry %d in an array with %d elements", index, count);
    return;
  }
  Sequence_SetObject(&result, items[index]);
}

// Checks an array given to an object-list property: every entry an object of
// `kind`. Null when the value is not an array (the property then keeps its
// list); reports and ends the setter for a bad array.
RefDynamicArrayOfRValue* CheckObjectList(const RValue* value, int32_t kind, const char* invalidArray,
                                         const char* badEntry) {
  if (value->Kind() != VALUE_ARRAY || !value->pArray) return nullptr;
  RefDynamicArrayOfRValue* a = value->pArray;
  // An empty array is accepted and empties the property; only a missing item block with a length
  // above 0 is an error.
  if (a->m_length > 0 && !a->m_items) {
    Error_Report("%s", invalidArray);
    return nullptr;
  }
  for (int32_t i = 0; i < a->m_length; ++i) {
    const RValue& v = a->m_items[i];
    // The kind tag is what makes the static_cast in the setters valid, so every entry is checked
    // before the setter changes anything.
    if (v.Kind() != VALUE_OBJECT || !v.pObj || v.pObj->m_kind != kind) {
      Error_Report(badEntry, i);
      return nullptr;
    }
  }
  return a;
}

// Without the collector, the old entries that the new list drops are deleted.
template <class T>
void DeleteDropped(T* const* old, int32_t oldCount, const RefDynamicArrayOfRValue* fresh) {
  // With the collector on, dropped objects are left to it. This must run before the setter
  // replaces its list, since that frees the array `old` points into.
  if (g_GCEnabled) return;
  for (int32_t i = 0; i < oldCount; ++i) {
    bool kept = false;
    for (int32_t j = 0; j < fresh->m_length && !kept; ++j) kept = fresh->m_items[j].pObj == old[i];
    if (!kept) delete old[i];
  }
}

void SetText(char*& field, const RValue* value) {
  const char* text = value->Kind() == VALUE_STRING ? RValue_GetString(value) : Arg_GetString(value, 0);
  // The new text is duplicated before the old one is freed, so a value that refers to the field's
  // own text is still readable.
  char* copy = String_Duplicate(text ? text : "");
  Sequence_FreeText(field);
  field = copy;
}

void GetText(RValue& result, const char* text) { RValue_SetString(&result, text ? text : ""); }

// --- Curve properties --------------------------------------------------------

RValue& CurveGetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  // Getters receive the index as args[0]; setters receive the value as args[0] and the index as
  // args[1].
  if (!Sequence_RejectIndex(Sequence_AccessorIndex(args[0]))) GetText(result, Context<CAnimCurve>(self)->name);
  return result;
}

RValue& CurveSetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (Sequence_RejectIndex(Sequence_AccessorIndex(args[1]))) return result;
  CAnimCurve* c = Context<CAnimCurve>(self);
  SetText(c->name, args[0]);
  c->IsChangedSince(c->changeStamp);
  // A fresh stamp is how a change becomes visible to users that compare stamps, as Refresh does.
  c->changeStamp = Sequence_NewStamp();
  return result;
}

RValue& CurveGetChannels(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  CAnimCurve* c = Context<CAnimCurve>(self);
  GetObjectList(result, c->channels, c->channelCount, Sequence_AccessorIndex(args[0]));
  return result;
}

RValue& CurveSetChannels(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (Sequence_AccessorIndex(args[1]) != ARRAY_NO_INDEX) {
    Error_Report("Can't currently set an individual element of the channels property");
    return result;
  }
  CAnimCurve* c = Context<CAnimCurve>(self);
  RefDynamicArrayOfRValue* a =
      CheckObjectList(args[0], OBJECT_KIND_ANIMCURVE_CHANNEL, "Invalid array passed to channels property",
                      "Entry %d in array passed to channels property is not an animation curve channel");
  if (!a) return result;
  // The array is fully checked by now, so a bad entry never costs the curve its old channels.
  DeleteDropped(c->channels, c->channelCount, a);
  // SetChannels takes typed pointers and frees the current array first, so the entries are
  // collected in a separate vector.
  std::vector<CAnimCurveChannel*> fresh;
  for (int32_t i = 0; i < a->m_length; ++i) fresh.push_back(static_cast<CAnimCurveChannel*>(a->m_items[i].pObj));
  c->SetChannels(fresh.data(), int32_t(fresh.size()));
  c->IsChangedSince(c->changeStamp);
  c->changeStamp = Sequence_NewStamp();
  return result;
}

// --- Channel properties ------------------------------------------------------

RValue& ChannelGetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (!Sequence_RejectIndex(Sequence_AccessorIndex(args[0])))
    GetText(result, Context<CAnimCurveChannel>(self)->name);
  return result;
}

RValue& ChannelSetName(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (Sequence_RejectIndex(Sequence_AccessorIndex(args[1]))) return result;
  CAnimCurveChannel* ch = Context<CAnimCurveChannel>(self);
  SetText(ch->name, args[0]);
  if (ch->NeedsRebuild()) ch->BuildSamples();
  ch->changeStamp = Sequence_NewStamp();
  return result;
}

// One body serves both integer properties; the member pointer picks the field at compile time.
template <int32_t CAnimCurveChannel::*Field>
RValue& ChannelGetInt(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (!Sequence_RejectIndex(Sequence_AccessorIndex(args[0])))
    RValue_SetReal(&result, double(Context<CAnimCurveChannel>(self)->*Field));
  return result;
}

void StoreCurveType(CAnimCurveChannel* ch, int32_t value) { ch->curveType = value; }
void StoreIterations(CAnimCurveChannel* ch, int32_t value) { ch->SetIterations(value); }

// `Store` decides how the value is written: the curve type goes in as given, while iterations pass
// through SetIterations and its cap.
template <void (*Store)(CAnimCurveChannel*, int32_t)>
RValue& ChannelSetInt(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (Sequence_RejectIndex(Sequence_AccessorIndex(args[1]))) return result;
  CAnimCurveChannel* ch = Context<CAnimCurveChannel>(self);
  Store(ch, RValue_ToInt32(args[0]));
  // The old samples no longer fit the new setting. Clearing the count drops them, but the objects
  // stay in their slots for AddSample to reuse.
  ch->sampleCount = 0;
  ch->changeStamp = Sequence_NewStamp();
  return result;
}

RValue& ChannelGetPoints(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  CAnimCurveChannel* ch = Context<CAnimCurveChannel>(self);
  GetObjectList(result, ch->points, ch->pointCount, Sequence_AccessorIndex(args[0]));
  return result;
}

RValue& ChannelSetPoints(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (Sequence_AccessorIndex(args[1]) != ARRAY_NO_INDEX) {
    Error_Report("Can't currently set an individual element of the points property");
    return result;
  }
  CAnimCurveChannel* ch = Context<CAnimCurveChannel>(self);
  RefDynamicArrayOfRValue* a = CheckObjectList(args[0], OBJECT_KIND_CURVE_POINT, "Invalid array passed to points property",
                                               "Entry %d in array passed to points property is not a point");
  if (!a) return result;
  // Points missing from the new array are deleted while ch->points is still valid; SetPoints then
  // frees that array.
  DeleteDropped(ch->points, ch->pointCount, a);
  std::vector<CCurvePoint*> fresh;
  for (int32_t i = 0; i < a->m_length; ++i) fresh.push_back(static_cast<CCurvePoint*>(a->m_items[i].pObj));
  ch->SetPoints(fresh.data(), int32_t(fresh.size()));
  ch->sampleCount = 0;
  ch->changeStamp = Sequence_NewStamp();
  return result;
}

// --- Point properties --------------------------------------------------------

template <float CCurvePoint::*Field>
RValue& PointGet(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (!Sequence_RejectIndex(Sequence_AccessorIndex(args[0])))
    RValue_SetReal(&result, double(Context<CCurvePoint>(self)->*Field));
  return result;
}

// Script numbers are doubles and the field is a float, so reading a property back can give a
// slightly different number.
template <float CCurvePoint::*Field>
RValue& PointSet(CInstance* self, CInstance*, RValue& result, int, RValue** args) {
  if (Sequence_RejectIndex(Sequence_AccessorIndex(args[1]))) return result;
  CCurvePoint* p = Context<CCurvePoint>(self);
  p->*Field = float(RValue_ToReal(args[0]));
  p->MarkChanged();
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// Classes

CCurvePoint::CCurvePoint() {
  // CheckObjectList recognises a point by this value when a script assigns a points array.
  m_kind = OBJECT_KIND_CURVE_POINT;
  Sequence_MakeStruct(this, "CurvePoint");
  Sequence_AddAccessor(this, "posx", &PointGet<&CCurvePoint::posx>, &PointSet<&CCurvePoint::posx>);
  Sequence_AddAccessor(this, "value", &PointGet<&CCurvePoint::value>, &PointSet<&CCurvePoint::value>);
}

// The four accessors are the script's whole view of a channel; the samples are internal and not
// exposed.
CAnimCurveChannel::CAnimCurveChannel() {
  m_kind = OBJECT_KIND_ANIMCURVE_CHANNEL;
  Sequence_MakeStruct(this, "AnimationCurveChannel");
  Sequence_AddAccessor(this, "name", &ChannelGetName, &ChannelSetName);
  Sequence_AddAccessor(this, "type", &ChannelGetInt<&CAnimCurveChannel::curveType>,
                       &ChannelSetInt<&StoreCurveType>);
  Sequence_AddAccessor(this, "iterations", &ChannelGetInt<&CAnimCurveChannel::iterations>,
                       &ChannelSetInt<&StoreIterations>);
  Sequence_AddAccessor(this, "points", &ChannelGetPoints, &ChannelSetPoints);
}

CAnimCurveChannel::~CAnimCurveChannel() {
  Sequence_FreeText(name);
  // Only the arrays are freed. The points and samples are objects of their own, and a script may
  // still hold one of them.
  if (points) MEM_FREE(points);
  if (samples) MEM_FREE(samples);
}

void CAnimCurveChannel::Mark(uint32_t* markBits, int bitCount) {
  // When MarkBase answers false, the children are not pushed either.
  if (!MarkBase(markBits, bitCount)) return;
  for (int32_t i = 0; i < pointCount; ++i)
    if (points[i]) GC_PushMark(points[i], false);
  // Samples past the count are kept for reuse by the next rebuild.
  for (int32_t i = 0; i < sampleCapacity; ++i)
    if (samples[i]) GC_PushMark(samples[i], false);
}

// The current array is freed before the new one is filled, so `items` must not point into it. A
// count of 0 or less leaves the channel without points.
void CAnimCurveChannel::SetPoints(CCurvePoint* const* items, int32_t count) {
  if (points) MEM_FREE(points);
  points = nullptr;
  pointCount = 0;
  if (count <= 0) return;
  points = static_cast<CCurvePoint**>(MEM_ALLOC(sizeof(CCurvePoint*) * size_t(count)));
  for (int32_t i = 0; i < count; ++i) {
    points[i] = items[i];
    // The collector is told of each new reference from this channel, as the plain pointer store
    // does not do so.
    GC_WriteBarrier(this, items[i]);
  }
  // The count is set last, so it never covers entries that are not filled in yet.
  pointCount = count;
}

// Larger values are cut to the cap without a report, both from scripts and from the data file.
void CAnimCurveChannel::SetIterations(int32_t count) { iterations = std::min(count, kAnimCurveMaxIterations); }

// Hands out the next sample slot, creating an object only where none is left from an earlier
// build. A reused sample still has its old values, so the caller must set them.
CCurvePoint* CAnimCurveChannel::AddSample() {
  if (sampleCount == sampleCapacity) {
    const int32_t old = sampleCapacity;
    // The capacity runs 1, 2, 4, 8, so a fifth sample grows the array from 4 to 8 slots.
    sampleCapacity = sampleCapacity == 0 ? 1 : sampleCapacity * 2;
    samples = static_cast<CCurvePoint**>(MEM_REALLOC(samples, sizeof(CCurvePoint*) * size_t(sampleCapacity)));
    // MEM_REALLOC does not clear the added part, and both Mark and the test below read these
    // slots, so they must be null.
    for (int32_t i = old; i < sampleCapacity; ++i) samples[i] = nullptr;
  }
  CCurvePoint*& slot = samples[sampleCount];
  if (!slot) slot = new CCurvePoint();
  ++sampleCount;
  GC_WriteBarrier(this, slot);
  return slot;
}

CAnimCurve::CAnimCurve() {
  m_kind = OBJECT_KIND_ANIMCURVE;
  Sequence_MakeStruct(this, "AnimationCurve");
  Sequence_AddAccessor(this, "name", &CurveGetName, &CurveSetName);
  Sequence_AddAccessor(this, "channels", &CurveGetChannels, &CurveSetChannels);
}

CAnimCurve::~CAnimCurve() {
  // PreFree may have unlinked the curve already; `inTable` then keeps this from searching the
  // table again.
  if (inTable) g_AnimCurveManager.Unlink(this);
  Sequence_FreeText(name);
  if (channels) MEM_FREE(channels);
}

// Takes the curve out of the table ahead of its release, so that no lookup can find it from here
// on.
void CAnimCurve::PreFree() {
  if (inTable) g_AnimCurveManager.Unlink(this);
}

void CAnimCurve::Mark(uint32_t* markBits, int bitCount) {
  if (!MarkBase(markBits, bitCount)) return;
  for (int32_t i = 0; i < channelCount; ++i)
    if (channels[i]) GC_PushMark(channels[i], false);
}

void CAnimCurve::Refresh() {
  // The stamp from before the loop is kept, so every channel is compared with the same value and
  // not with one raised by an earlier channel. If the curve stands at 5 and its changed channels
  // at 7, 9 and 6, it ends at 9.
  const int32_t reference = changeStamp;
  for (int32_t i = 0; i < channelCount; ++i) {
    CAnimCurveChannel* ch = channels[i];
    if (ch && ch->IsChangedSince(reference) && ch->changeStamp > changeStamp) changeStamp = ch->changeStamp;
  }
}

// Works like SetPoints of a channel: `items` must not be the curve's own array, and the count
// follows once all entries are in place.
void CAnimCurve::SetChannels(CAnimCurveChannel* const* items, int32_t count) {
  if (channels) MEM_FREE(channels);
  channels = nullptr;
  channelCount = 0;
  if (count <= 0) return;
  channels = static_cast<CAnimCurveChannel**>(MEM_ALLOC(sizeof(CAnimCurveChannel*) * size_t(count)));
  for (int32_t i = 0; i < count; ++i) {
    channels[i] = items[i];
    GC_WriteBarrier(this, items[i]);
  }
  channelCount = count;
}

// ---------------------------------------------------------------------------
// The curve table

void CAnimCurveManager::Grow(int32_t length) {
  m_items = static_cast<CAnimCurve**>(MEM_REALLOC(m_items, sizeof(CAnimCurve*) * size_t(length)));
  // Empty slots are recognised by null, so the added ones must be cleared before any search sees
  // them.
  for (int32_t i = m_length; i < length; ++i) m_items[i] = nullptr;
  m_length = length;
}

// The slot must be empty: its pointer is overwritten and the used count goes up either way. The
// curve's index is set to the slot, so placing a curve again elsewhere renumbers it.
void CAnimCurveManager::Place(CAnimCurve* curve, int32_t slot) {
  if (slot >= m_length) {
    // Doubles until the slot fits: with 4 slots and slot 9 wanted, the length goes to 8 and then
    // 16. A length of 0 starts at 1, as doubling it would never end.
    int32_t length = m_length == 0 ? 1 : m_length;
    while (length <= slot) length *= 2;
    Grow(length);
  }
  m_items[slot] = curve;
  curve->index = slot;
  curve->inTable = true;
  ++m_used;
  if (g_GCEnabled) GCObjectContainer_Add(curve);
}

// Takes the lowest free slot, so the index of a removed curve can come back for a new one.
CAnimCurve* CAnimCurveManager::Add() {
  // `m_used` counts the filled slots; growing when all are in use makes sure that the search below
  // finds a gap.
  if (m_used == m_length) Grow(m_length == 0 ? 1 : m_length * 2);
  for (int32_t i = 0; i < m_length; ++i)
    if (!m_items[i]) {
      CAnimCurve* c = new CAnimCurve();
      Place(c, i);
      return c;
    }
  return nullptr;
}

// Finds the curve by address and empties its slot without deleting it. The other curves keep their
// indices. `inTable` is cleared even if no slot held the curve.
void CAnimCurveManager::Unlink(CAnimCurve* curve) {
  if (!curve) return;
  for (int32_t i = 0; i < m_length; ++i)
    if (m_items[i] == curve) {
      m_items[i] = nullptr;
      --m_used;
      break;
    }
  curve->inTable = false;
}

void CAnimCurveManager::Remove(CAnimCurve* curve) {
  if (!curve) return;
  // Unlinking comes first so that the table holds no pointer to the curve while it is being
  // dropped.
  Unlink(curve);
  Sequence_DropObject(curve);
}

// Null covers both an index outside the table and an empty slot, so callers need no check of their
// own.
CAnimCurve* CAnimCurveManager::GetCurve(int32_t index) const {
  if (index < 0 || index >= m_length) return nullptr;
  return m_items[index];
}

// The comparison is case-sensitive, and of several curves with the same name the one in the lowest
// slot is found.
CAnimCurve* CAnimCurveManager::FindByName(const char* name) const {
  if (!name) return nullptr;
  for (int32_t i = 0; i < m_length; ++i)
    if (m_items[i] && m_items[i]->name && std::strcmp(m_items[i]->name, name) == 0) return m_items[i];
  return nullptr;
}

// Only addresses are compared and the given curve is never read, so this can be asked about a
// pointer whose curve may be gone.
bool CAnimCurveManager::Exists(const CAnimCurve* curve) const {
  if (!curve) return false;
  for (int32_t i = 0; i < m_length; ++i)
    if (m_items[i] == curve) return true;
  return false;
}

void CAnimCurveManager::Clear() {
  for (int32_t i = 0; i < m_length; ++i) {
    CAnimCurve* c = m_items[i];
    if (!c) continue;
    // The slot and the flag are cleared before the drop, so that a destructor run by it does not
    // call back into Unlink during this walk.
    m_items[i] = nullptr;
    c->inTable = false;
    Sequence_DropObject(c);
  }
  if (m_items) MEM_FREE(m_items);
  m_items = nullptr;
  m_length = m_used = m_dataCount = 0;
}

bool AnimCurve_Exists(int32_t index) { return g_AnimCurveManager.GetCurve(index) != nullptr; }

int32_t AnimCurve_Find(const char* name) {
  const CAnimCurve* c = g_AnimCurveManager.FindByName(name);
  // Relies on Place having set the index to the slot the curve stands in.
  return c ? c->index : -1;
}

// The text is the curve's own and is freed when its name is set again, so it should not be held
// for long.
const char* AnimCurve_GetName(int32_t index) {
  const CAnimCurve* c = g_AnimCurveManager.GetCurve(index);
  return c ? c->name : nullptr;
}

// ---------------------------------------------------------------------------
// "ACRV": u32 version, u32 n, n u32 file offsets of curve records. A curve:
// {name, u32 (not read), u32 k, k channels}; a channel: {name, s32 curve type,
// s32 iterations, u32 p, p points {f32 posx, f32 value, u32 extra}}. Every
// record lies inside the chunk.

namespace {

// Put together byte by byte, so it needs no alignment and does not depend on the machine's byte
// order: 01 02 00 00 gives 513.
uint32_t U32At(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float F32At(const uint8_t* p) {
  const uint32_t bits = U32At(p);
  float f;
  // Copying the bits avoids reading an integer through a float pointer: the bytes 00 00 80 3F give
  // 1.0.
  std::memcpy(&f, &bits, 4);
  return f;
}

// The bounds of the chunk in file offsets. Holds subtracts only after it knows that `at` is not
// past the end, so it cannot wrap: with an end of 200, 12 bytes at 190 are refused because only 10
// remain.
struct ChunkView {
  const uint8_t* file;
  uint64_t start;  // file offset of the chunk's first byte
  uint64_t end;    // file offset past its last byte
  bool Holds(uint64_t at, uint64_t bytes) const { return at >= start && at <= end && bytes <= end - at; }
};

bool ReadName(uint32_t textOffset, const char* noun, uint32_t i, const char** name) {
  if (!GameData_Text(textOffset, name)) return GameData_Fail("%s %u has a bad name offset", noun, i);
  return true;
}

// Curve i of the chunk goes to slot i, so the slots 0 to n - 1 must be empty on entry. A failure
// stops the reading, but curves already placed stay in the table.
bool ReadCurves(const ChunkView& chunk, const uint8_t* table, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t offset = U32At(table + 4 * size_t(i));
    if (offset == 0) return GameData_Fail("animation curve %u has no record", i);
    // The 12 bytes are the fixed head of a curve: the name, the unread word and the channel count.
    if (!chunk.Holds(offset, 12)) return GameData_Fail("animation curve %u lies outside the ACRV chunk", i);
    const uint8_t* record = chunk.file + offset;
    const char* name = nullptr;
    if (!ReadName(U32At(record), "animation curve", i, &name)) return false;
    const uint32_t k = U32At(record + 8);
    uint64_t at = uint64_t(offset) + 12;
    // Each channel takes at least 16 bytes.
    if (uint64_t(k) * 16 > chunk.end - at)
      return GameData_Fail("animation curve %u's %u channels do not fit the ACRV chunk", i, k);

    CAnimCurve* curve = new CAnimCurve();
    // The curve enters the table before its channels are read, so a failure further down leaves it
    // there instead of leaking it.
    g_AnimCurveManager.Place(curve, int32_t(i));
    curve->name = String_Duplicate(name);
    std::vector<CAnimCurveChannel*> channels;
    channels.reserve(k);
    bool ok = true;
    for (uint32_t j = 0; j < k && ok; ++j) {
      // The check before the loop covers only the channel heads. Points lie between them and move
      // `at` on, so each head is checked again.
      if (!chunk.Holds(at, 16)) {
        ok = GameData_Fail("animation curve %u's channel %u does not fit the ACRV chunk", i, j);
        break;
      }
      const uint8_t* c = chunk.file + at;
      const char* channelName = nullptr;
      if (!ReadName(U32At(c), "animation curve channel", j, &channelName)) {
        ok = false;
        break;
      }
      const uint32_t p = U32At(c + 12);
      at += 16;
      // One check covers all points of the channel, which is why the loop below reads without any:
      // 3 points need 36 bytes after the head.
      if (uint64_t(p) * 12 > chunk.end - at) {
        ok = GameData_Fail("animation curve %u's channel %u has %u points that do not fit the ACRV chunk", i, j, p);
        break;
      }
      CAnimCurveChannel* channel = new CAnimCurveChannel();
      // The channel is only in the local vector until SetChannels runs, so the collector is told
      // of the reference right away.
      GC_WriteBarrier(curve, channel);
      channels.push_back(channel);
      channel->name = String_Duplicate(channelName);
      channel->curveType = int32_t(U32At(c + 4));
      channel->SetIterations(int32_t(U32At(c + 8)));
      channel->MarkChanged();
      std::vector<CCurvePoint*> points;
      points.reserve(p);
      for (uint32_t q = 0; q < p; ++q) {
        const uint8_t* pt = chunk.file + at;
        CCurvePoint* point = new CCurvePoint();
        point->posx = F32At(pt);
        point->value = F32At(pt + 4);
        point->extra = int32_t(U32At(pt + 8));
        point->MarkChanged();
        GC_WriteBarrier(channel, point);
        points.push_back(point);
        at += 12;
      }
      channel->SetPoints(points.data(), int32_t(points.size()));
    }
    // This also runs after a failure, so the channels read so far belong to the curve.
    curve->SetChannels(channels.data(), int32_t(channels.size()));
    curve->MarkChanged();
    // Set for an incomplete curve too, so that the next load removes it along with the others from
    // the chunk.
    curve->fromData = true;
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// `chunk` must point into the block at `data`, because the record offsets count from the start of
// the file. The version is not checked.
bool AnimCurve_Load(uint8_t* chunk, uint32_t length, uint8_t* data) {
  if (length < 8) return GameData_Fail("the ACRV chunk is too short for its count");
  const uint32_t n = U32At(chunk + 4);
  // The length is at least 8 here, so the subtraction cannot wrap.
  if (uint64_t(n) * 4 > length - 8) return GameData_Fail("the ACRV chunk's %u curve offsets do not fit the chunk", n);
  ChunkView view{data, uint64_t(chunk - data), uint64_t(chunk - data) + length};

  // Keys name curves by their entry number in this chunk, and curves embedded
  // in sequences come after those. Curves registered before the chunk (those
  // of sequences read with sprites) leave their slots for the chunk's curves
  // and are placed behind them, in the order they were registered.
  // The curves of an earlier pass over a chunk are replaced.
  std::vector<CAnimCurve*> earlier;
  // The curves are collected first because the next loop empties slots of the table it would
  // otherwise be walking.
  for (int32_t i = 0; i < g_AnimCurveManager.Length(); ++i)
    if (CAnimCurve* c = g_AnimCurveManager.GetCurve(i)) earlier.push_back(c);
  std::vector<CAnimCurve*> kept;
  for (CAnimCurve* c : earlier) {
    if (c->fromData) {
      g_AnimCurveManager.Remove(c);
      continue;
    }
    g_AnimCurveManager.Unlink(c);
    // Place adds a curve to the collector's container again, so it has to be taken out here or it
    // would be entered twice.
    if (g_GCEnabled) GCObjectContainer_Remove(c);
    kept.push_back(c);
  }

  // The outcome is held back so that the kept curves return to the table even when the chunk is
  // bad; otherwise nothing would refer to them any more.
  const bool ok = ReadCurves(view, chunk + 8, n);

  // With n = 4 and two kept curves, these go to slots 4 and 5 and take those numbers as their new
  // indices.
  int32_t slot = int32_t(n);
  for (CAnimCurve* c : kept) {
    while (g_AnimCurveManager.GetCurve(slot)) ++slot;
    g_AnimCurveManager.Place(c, slot);
  }
  if (!ok) return false;
  // Recorded only after a complete read, so a failed load does not change the count.
  g_AnimCurveManager.SetDataCount(int32_t(n));
  return true;
}
