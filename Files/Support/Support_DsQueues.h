// The sequential ds containers: CDS_Stack (last in, first out), CDS_Queue
// (first in, first out) and CDS_Priority (values with priorities). Their slot
// arrays show in copies and in the text form: a queue keeps the slots of
// values that left until a compaction overwrites them, and a priority queue
// fills a removed entry's place with its last entry.
#pragma once

#include <cstdint>

#include "Files/Support/Support_Data_Structures.h"

class CDS_Stack {
 public:
  CDS_Stack() = default;
  virtual ~CDS_Stack();
  CDS_Stack(const CDS_Stack&) = delete;
  CDS_Stack& operator=(const CDS_Stack&) = delete;

  void Push(const RValue* value);
  // The old top's slot (it keeps its value until overwritten), or null.
  RValue* Pop();
  RValue* Top() { return m_count > 0 ? &m_elements[m_count - 1] : nullptr; }
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  // Releases the values and frees the storage; proxy detached.
  void Clear();
  void Copy(const CDS_Stack* source);
  void MarkValues();

  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  RValue* m_elements = nullptr;
  DS_GCProxy* m_proxy = nullptr;
};

class CDS_Queue {
 public:
  CDS_Queue() = default;
  virtual ~CDS_Queue();
  CDS_Queue(const CDS_Queue&) = delete;
  CDS_Queue& operator=(const CDS_Queue&) = delete;

  void Enqueue(const RValue* value);
  // The slot of the value that left (still holding it), or null when empty.
  RValue* Dequeue();
  RValue* Head() { return m_head < m_tail ? &m_elements[m_head] : nullptr; }
  RValue* Tail() { return m_head < m_tail ? &m_elements[m_tail - 1] : nullptr; }
  int32_t Size() const { return m_tail - m_head; }
  bool Empty() const { return m_tail == m_head; }
  // Head and tail 0, every slot undefined; the storage stays.
  void Clear();
  void Copy(const CDS_Queue* source);
  void MarkValues();

  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t m_tail = 0;
  int32_t m_head = 0;
  int32_t m_capacity = 0;
  RValue* m_elements = nullptr;
  DS_GCProxy* m_proxy = nullptr;
};

class CDS_Priority {
 public:
  CDS_Priority() = default;
  virtual ~CDS_Priority();
  CDS_Priority(const CDS_Priority&) = delete;
  CDS_Priority& operator=(const CDS_Priority&) = delete;

  void Add(const RValue* value, const RValue* priority);
  // out := real 0, then a copy of the chosen entry's value, which is removed.
  void DeleteMax(RValue* out) { DeleteChosen(out, true); }
  void DeleteMin(RValue* out) { DeleteChosen(out, false); }
  RValue* FindMax() { return m_count > 0 ? &m_values[Choose(true)] : nullptr; }
  RValue* FindMin() { return m_count > 0 ? &m_values[Choose(false)] : nullptr; }
  void DeleteValue(const RValue* value);
  void ChangePriority(const RValue* value, const RValue* priority);
  RValue* FindPriority(const RValue* value);
  int32_t Size() const { return m_count; }
  bool Empty() const { return m_count == 0; }
  void Clear();
  void Copy(const CDS_Priority* source);
  void MarkValues();

  char* WriteText() const;
  bool ReadText(const char* text, bool legacy);

  int32_t m_count = 0;
  int32_t m_capacity = 0;
  RValue* m_values = nullptr;
  int32_t m_priorityCapacity = 0;
  RValue* m_priorities = nullptr;
  DS_GCProxy* m_proxy = nullptr;

 private:
  // Lowest index among the highest (lowest) priorities.
  int32_t Choose(bool max) const;
  int32_t IndexOf(const RValue* value) const;
  void DeleteChosen(RValue* out, bool max);
};
