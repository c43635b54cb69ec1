// CDS_List: the ds list, a growable array of values.
#pragma once

#include <cstdint>

#include "Files/Support/Support_Data_Structures.h"

class CDS_List {
 public:
  CDS_List() = default;
  virtual ~CDS_List();
  CDS_List(const CDS_List&) = delete;
  CDS_List& operator=(const CDS_List&) = delete;

  // Appends a copy (grows by 16 below 128 slots, by an eighth above).
  void Add(const RValue* value);
  // Index 0..count: elements from there move up; otherwise nothing.
  void Insert(int32_t index, const RValue* value);
  // Index 0..count-1: the elements after it move down; the vacated slot is real 0.
  void Delete(int32_t index);
  // Stores at the index, growing the list to it; a negative index reports
  // "DS_LIST index is negative (%d)\n". With `out` given, out receives the
  // slot's previous content; returns out (null when nothing was stored).
  RValue* Set(int32_t index, const RValue* value, RValue* out = nullptr);
  void Replace(int32_t index, const RValue* value);
  RValue* GetItem(int32_t index) {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(m_count) ? &m_elements[index] : nullptr;
  }
  const RValue* GetItem(int32_t index) const {
    return static_cast<uint32_t>(index) < static_cast<uint32_t>(m_count) ? &m_elements[index] : nullptr;
  }
  int32_t FindIndex(const RValue* value) const;
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  // Under DsMutex: destroys the nested containers of marked elements, releases
  // every element (undefined afterwards), count 0, proxy detached.
  void Clear();
  // Mirrors the source, spare slots included (no source: Clear).
  void Copy(const CDS_List* source);
  void Sort(bool ascending);
  void Shuffle();
  void MarkValues();

  // Text form (Support_DsText.cpp): a new memory-manager text; read answers
  // false for a wrong marker or a refused record (the list is then unchanged).
  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  RValue* m_elements = nullptr;
  DS_GCProxy* m_proxy = nullptr;
  bool m_busy = false;  // being cleared: nested destruction leaves it alone

  // Releases every slot (marks not followed) and sets the storage to exactly
  // `capacity` slots of real 0; count 0. Used by the text reader.
  void ResetStorage(int32_t capacity);

 private:
  void GrowTo(int32_t capacity);
};
