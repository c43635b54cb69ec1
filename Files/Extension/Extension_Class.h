// The objects of the extension tree: packages hold files, files hold
// functions (and a list of constants that nothing fills).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Limits the stored types, not the argument count: a function may state more arguments, and the
// definition step deals with that.
constexpr int32_t EXTENSION_MAX_ARGUMENT_TYPES = 16;
// The codes are stored as the file has them; when a function is defined, a code other than the
// string one counts as real.
constexpr int32_t EXTENSION_TYPE_STRING = 1;
constexpr int32_t EXTENSION_TYPE_REAL = 2;

// One callable function of an extension file. It only stores what the loader read; the library
// handle made from it is kept in the function table, not here.
class CExtensionFunction {
 public:
  virtual ~CExtensionFunction() = default;

  const std::string& GetName() const { return m_name; }
  // The setters turn null into an empty text, since assigning a null pointer to a std::string is
  // undefined.
  void SetName(const char* name) { m_name = name ? name : ""; }
  const std::string& GetExternalName() const { return m_externalName; }
  void SetExternalName(const char* name) { m_externalName = name ? name : ""; }
  int32_t GetKind() const { return m_kind; }
  void SetKind(int32_t kind) { m_kind = kind; }
  int32_t GetId() const { return m_id; }
  void SetId(int32_t id) { m_id = id; }
  int32_t GetArgCount() const { return m_argCount; }
  void SetArgCount(int32_t count) { m_argCount = count; }
  int32_t GetReturnType() const { return m_returnType; }
  void SetReturnType(int32_t type) { m_returnType = type; }
  // Types of arguments past the sixteenth read as real and are not stored.
  int32_t GetArgType(int32_t i) const {
    return i >= 0 && i < EXTENSION_MAX_ARGUMENT_TYPES ? m_argTypes[i] : EXTENSION_TYPE_REAL;
  }
  void SetArgType(int32_t i, int32_t type) {
    if (i >= 0 && i < EXTENSION_MAX_ARGUMENT_TYPES) m_argTypes[i] = type;
  }

 private:
  std::string m_name;
  std::string m_externalName;
  int32_t m_kind = 0;
  // The function's place in the extension function table. A negative id gets no entry there.
  int32_t m_id = 0;
  // Stays -1 until the loader sets it, which no real call can match.
  int32_t m_argCount = -1;
  // The 2s are EXTENSION_TYPE_REAL, so a type never set reads the same as one out of range.
  int32_t m_argTypes[EXTENSION_MAX_ARGUMENT_TYPES] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
  int32_t m_returnType = EXTENSION_TYPE_REAL;
};

class CExtensionConstant {
 public:
  virtual ~CExtensionConstant() = default;
  const std::string& GetName() const { return m_name; }
  void SetName(const char* name) { m_name = name ? name : ""; }
  const std::string& GetValue() const { return m_value; }
  void SetValue(const char* value) { m_value = value ? value : ""; }

 private:
  std::string m_name;
  std::string m_value;
};

// One library file and the functions it offers. The init and final names each refer to a script or
// to a function of the same package; an empty one means there is nothing to run.
class CExtensionFile {
 public:
  virtual ~CExtensionFile() = default;

  const std::string& GetFileName() const { return m_fileName; }
  void SetFileName(const char* name) { m_fileName = name ? name : ""; }
  int32_t GetKind() const { return m_kind; }
  void SetKind(int32_t kind) { m_kind = kind; }
  const std::string& GetInitName() const { return m_initName; }
  void SetInitName(const char* name) { m_initName = name ? name : ""; }
  const std::string& GetFinalName() const { return m_finalName; }
  void SetFinalName(const char* name) { m_finalName = name ? name : ""; }

  int32_t GetFunctionCount() const { return static_cast<int32_t>(m_functions.size()); }
  // A negative count is 0; growing adds functions with their defaults.
  void SetFunctionCount(int32_t n);
  // Null outside 0 to count - 1. The file keeps ownership, so the pointer is good only while the
  // file lives and the list is not cut below it.
  CExtensionFunction* GetFunction(int32_t i) const;
  int32_t GetConstantCount() const { return static_cast<int32_t>(m_constants.size()); }
  void SetConstantCount(int32_t n);

 private:
  std::string m_fileName;
  int32_t m_kind = 0;
  std::string m_initName;
  std::string m_finalName;
  // Held by pointer so that growing the list does not move functions already handed out.
  std::vector<std::unique_ptr<CExtensionFunction>> m_functions;
  std::vector<std::unique_ptr<CExtensionConstant>> m_constants;
};

class CExtensionPackage {
 public:
  CExtensionPackage();
  virtual ~CExtensionPackage() = default;

  const std::string& GetName() const { return m_name; }
  void SetName(const char* name) { m_name = name ? name : ""; }
  const std::string& GetSecondText() const { return m_secondText; }
  void SetSecondText(const char* text) { m_secondText = text ? text : ""; }
  const std::string& GetThirdText() const { return m_thirdText; }
  void SetThirdText(const char* text) { m_thirdText = text ? text : ""; }

  int32_t GetFileCount() const { return static_cast<int32_t>(m_files.size()); }
  void SetFileCount(int32_t n);
  // Within range this is never null, but the file may be a default one with no names and no
  // functions.
  CExtensionFile* GetFile(int32_t i) const;

 private:
  std::string m_secondText;
  std::string m_name;
  std::string m_thirdText;
  std::vector<std::unique_ptr<CExtensionFile>> m_files;
};
