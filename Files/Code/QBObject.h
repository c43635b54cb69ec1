// Script objects: the record behind every VALUE_OBJECT, and the base of
// arrays, instances, script references and collector proxies.
#pragma once

#include <cstdint>

#include "Files/Code/RValue.h"
#include "Platform/Hash.h"

struct GCDeferredLists;

enum QBObjectKind : int32_t {
  OBJECT_KIND_PLAIN = 0,
  OBJECT_KIND_INSTANCE = 1,
  OBJECT_KIND_ACCESSOR = 2,
  OBJECT_KIND_SCRIPTREF = 3,
  OBJECT_KIND_PROPERTY = 4,
  OBJECT_KIND_ARRAY = 5,
  OBJECT_KIND_CONTAINER = 6,
  OBJECT_KIND_COUNT = 19,
};

constexpr uint32_t QBOBJECT_FLAG_EXTENSIBLE = 1;
constexpr uint32_t QBOBJECT_FLAG_DISPOSED = 2;

class CInstanceBase {
 public:
  RValue* m_yyvars = nullptr;  // fixed slot array, or null
  virtual ~CInstanceBase() = default;
  virtual RValue* GetVarRef(int slot) = 0;
};

class QBObjectBase : public CInstanceBase {
 public:
  QBObjectBase(int slotCount, uint32_t defaultKind);
  ~QBObjectBase() override;

  RValue* GetVarRef(int slot) override;
  virtual void Mark(uint32_t* markBits, int bitCount);
  virtual bool MarkSelf(uint32_t* markBits, int bitCount);
  virtual void MarkChildren(uint32_t* markBits, int bitCount);
  virtual void Free(bool keepMap);
  virtual void FreeDeferred(bool keepMap, GCDeferredLists* lists);
  virtual void PreFree() {}

  QBObjectBase* m_pNextFree = nullptr;
  QBObjectBase* m_pEnclosingScope = nullptr;
  QBObjectBase* m_prototype = nullptr;
  void* m_pcre = nullptr;
  void* m_pcreExtra = nullptr;
  const char* m_class = nullptr;
  void* m_getOwnProperty = nullptr;
  void* m_deleteProperty = nullptr;
  void* m_defineOwnProperty = nullptr;
  CHashMap<int32_t, RValue*>* m_yyvarsMap = nullptr;
  int32_t m_numVars = 0;
  uint32_t m_flags = QBOBJECT_FLAG_EXTENSIBLE;
  int32_t m_capacity = 0;
  int32_t m_reserved = 0;
  uint32_t m_visitedPass = 0;
  int32_t m_generation = 0;
  uint32_t m_creationPass = 0;
  int32_t m_slot = -1;  // index in the collector's object table
  int32_t m_kind = OBJECT_KIND_PLAIN;
  uint32_t m_defaultKind = VALUE_UNSET;
  int32_t m_mapReserved = 0;
};
