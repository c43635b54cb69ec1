// The collector's view of engine records that hold script values (layer and
// camera scripts): a container object (kind 6) entered in the object table
// and the collector's container while its record lives, which marks the
// record's values. Detaching it leaves it to the collector.
#pragma once

#include <vector>

#include "Files/Code/QBObject.h"

class ScriptValuesProxy : public QBObjectBase {
 public:
  explicit ScriptValuesProxy(std::vector<RValue*> values);
  ~ScriptValuesProxy() override = default;

  void Mark(uint32_t* markBits, int bitCount) override;
  void Free(bool keepMap) override;
  void FreeDeferred(bool keepMap, GCDeferredLists* lists) override;
  // Forgets the record and leaves the proxy to the collector (deleted at once
  // when there is no collector container).
  void Detach();
  bool Attached() const { return !m_values.empty(); }

 private:
  std::vector<RValue*> m_values;
};

class Layer_GCProxy final : public ScriptValuesProxy {
 public:
  using ScriptValuesProxy::ScriptValuesProxy;
};

class Camera_GCProxy final : public ScriptValuesProxy {
 public:
  using ScriptValuesProxy::ScriptValuesProxy;
};
