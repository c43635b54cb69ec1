// The one table of built-in named constants.
#pragma once

enum ConstantCondition : unsigned char {
  CONST_ALWAYS = 0,
  CONST_LAYER = 1,     // only in layer mode
  CONST_NO_LAYER = 2,  // only without layer mode
  CONST_EXTERNAL = 3,  // only while external calls are allowed
};

struct ConstantRow {
  const char* name;
  double value;
  ConstantCondition condition;
};

extern const ConstantRow kConstantTable[];
extern const int kConstantTableCount;
// Rows from here on are appended by InitQuboConstants.
extern const int kDeviceConstantsBegin;
